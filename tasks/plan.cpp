// Plans: their steps, the dry run's showing of them and the real run's
// carrying out. Owns every plan's steps and their strings, and the stop
// check.
//
// Every change is made through the game folder's descriptor, never
// following a link, so nothing outside the game folder is touched whatever
// its entries are. No file is ever half-written under its own name: a new
// file (an INI file, or one undo writes back) is written whole under a
// temporary name in the game folder (tempName below), synced, and only
// then given its name, and only while that name is free: a hard link where
// the file system has them, else a check and a rename (FAT has none, and
// the device's 2.6.24 kernel no renameat2). New files are written and
// synced in batches, so that a run syncs once for many files. A temporary
// left by a run that was killed is removed by the next real run or undo. An
// appended line is written in one write, and a short or failed write is
// cut back to the file's old size. A file to append to, cut or delete is
// first checked to be as the plan read it (its size and the hash of its
// bytes), so a file changed in between is never touched. What a real run
// does around its changes so that they can be taken back is the plan's
// keeping (plan.h): the plan calls it and knows nothing else of undo.
#include "plan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "array.h"
#include "byte_set.h"
#include "card.h"
#include "file_bytes.h"
#include "sync.h"
#include "zel_pack_mem.h"
#include "zel_pack_str.h"

namespace {

constexpr int32_t kChangedSince = PLAN_CHANGED_SINCE;
// The temporary files' names: the run's number and the step's index, behind
// a leading "." (the tasks' listings pass it over) and without the ending of
// any file a task or the firmware menu reads.
constexpr const char* kTempStart = ".kestrom-";
constexpr const char* kTempEnd = ".tmp";
// The most new files written before one sync, and the most bytes.
constexpr int32_t kBatchFiles = 1024;
constexpr size_t kBatchBytes = 4u << 20;

StopCheck stopCheck = nullptr;
int32_t lastStopped = 0;

const char* causeOf(int32_t error) {
    if (error == kChangedSince) return PLAN_CHANGED_SINCE_CAUSE;
    if (error == PLAN_SOURCE_CHANGED) return "the undo journal changed since it was read";
    return report_cause(error);
}

// One write of the bytes, again after a signal; the bytes written. An
// appended line goes in one write, so that a short one is cut back whole.
ssize_t writeOnce(int fd, const char* bytes, size_t length) {
    ssize_t got;
    do {
        got = write(fd, bytes, length);
    } while (got < 0 && errno == EINTR);
    return got;
}

// The error of a write that did not write `length` bytes: its errno, or
// ENOSPC for a short write (a full card).
int32_t writeError(ssize_t got) { return got < 0 ? errno : ENOSPC; }

// What carrying out a plan works with: the game folder's descriptor (or
// why there is none),
// whether its file system has hard links (until one is refused), the
// file the keeping copies files back from, and whether a failed change may
// have left the card changed.
struct Carry {
    Plan* plan;
    const Report* report;
    int gameFd;
    int32_t gameError;  // the errno that kept the game folder from being opened
    int32_t hardLinks;
    int sourceFd;  // opened by the keeping's copyBytes, closed here
    int32_t touched;
    int32_t tempLeft;  // the errno that kept a named file's temporary from going
};

// 1 when the first `size` bytes of the open file hash to `hash`.
int32_t holdsBytes(int fd, int64_t size, uint64_t hash) {
    uint64_t read = BYTE_HASH_START;
    int64_t done = 0;
    return fileBytes_hash(fd, 0, size, &read, nullptr, nullptr, &done) == 0 && done == size &&
           read == hash;
}

// Opens a regular file of the game folder for changing, never through a
// link, and checks that it is as the plan read it (its size, then the hash
// of its bytes): the descriptor, or -1 with the error.
int openAsRead(const Carry* carry, const PlanStep* step, int flags, int32_t* error) {
    const int fd =
        openat(carry->gameFd, step->name, flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno == ELOOP ? kChangedSince : errno;
        return -1;
    }
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size != step->size ||
        !holdsBytes(fd, step->size, step->hash)) {
        *error = kChangedSince;
        close(fd);
        return -1;
    }
    return fd;
}

struct timespec timeOf(const FileMeta& meta) {
    return {static_cast<time_t>(meta.mtimeSec), static_cast<long>(meta.mtimeNsec)};
}

// Gives the file the time the step keeps for it, and the access time now
// (a FAT driver in user space, fusefat, leaves the modification time alone
// when the access time is left out).
void restoreTime(int fd, const FileMeta& meta) {
    const struct timespec times[2] = {{0, UTIME_NOW}, timeOf(meta)};
    futimens(fd, times);
}

// Gives a file written back its owner (where this process may), its
// permission bits (never set-user or set-group) and its time; what the
// file system cannot keep (FAT keeps little) is left as it is.
// What the file already has (it was made with the mode, under the umask)
// is not set again.
void restoreMeta(int fd, const FileMeta& meta) {
    struct stat status;
    const int32_t known = fstat(fd, &status) == 0;
    if ((!known || status.st_uid != meta.uid || status.st_gid != meta.gid) &&
        fchown(fd, meta.uid, meta.gid) != 0) {
        // Only root may give a file away; the file stays the user's.
    }
    const mode_t mode = static_cast<mode_t>(meta.mode & 0777);
    if ((!known || (status.st_mode & 07777) != mode) && fchmod(fd, mode) != 0) {
        // A FAT card keeps only whether a file may be written.
    }
    restoreTime(fd, meta);
}

int32_t appendLine(Carry* carry, const PlanStep* step) {
    int32_t error = 0;
    const int fd = openAsRead(carry, step, O_RDWR | O_APPEND, &error);
    if (fd < 0) return error;
    const ssize_t got = writeOnce(fd, step->bytes, step->length);
    if (got != static_cast<ssize_t>(step->length)) {
        error = writeError(got);
        // A line only partly written (a full card) is cut off again.
        if (got > 0 && ftruncate(fd, step->size) != 0) {
            error = errno;
            carry->touched = 1;
        }
    }
    if (close(fd) != 0 && error == 0) error = errno;
    return error;
}

int32_t truncateFile(Carry* carry, const PlanStep* step) {
    int32_t error = 0;
    const int fd = openAsRead(carry, step, O_RDWR, &error);
    if (fd < 0) return error;
    if (ftruncate(fd, step->keep) != 0) error = errno;
    if (error == 0 && step->hasMeta) restoreTime(fd, step->meta);
    if (close(fd) != 0 && error == 0) error = errno;
    return error;
}

// unlinkat without AT_REMOVEDIR: a directory that happens to end in ".ini"
// is no launcher file and is never taken away.
int32_t deleteEntry(Carry* carry, const PlanStep* step) {
    if (step->link) {
        char target[PATH_MAX];
        const ssize_t got = readlinkat(carry->gameFd, step->name, target, sizeof target);
        if (got < 0 && errno != EINVAL) return errno;
        if (got < 0 || static_cast<size_t>(got) != step->length ||
            memcmp(target, step->bytes, step->length) != 0)
            return kChangedSince;
    } else {
        int32_t error = 0;
        const int fd = openAsRead(carry, step, O_RDONLY, &error);
        if (fd < 0) return error;
        close(fd);
    }
    return unlinkat(carry->gameFd, step->name, 0) == 0 ? 0 : errno;
}

// A link is whole once made; its owner and time follow (what the file
// system cannot keep is left as it is).
int32_t createLink(const Carry* carry, const PlanStep* step) {
    if (symlinkat(step->bytes, carry->gameFd, step->name) != 0) return errno;
    if (step->hasMeta) {
        if (fchownat(carry->gameFd, step->name, step->meta.uid, step->meta.gid,
                     AT_SYMLINK_NOFOLLOW) != 0) {
            // Only root may give a link away.
        }
        const struct timespec times[2] = {{0, UTIME_NOW}, timeOf(step->meta)};
        utimensat(carry->gameFd, step->name, times, AT_SYMLINK_NOFOLLOW);
    }
    return 0;
}

// Copies a file's bytes from the file the keeping keeps them in (the
// journal an undo takes back).
int32_t copyFromSource(Carry* carry, const PlanStep* step, int fd) {
    const PlanKeeping* keeping = carry->plan->keeping;
    if (keeping == nullptr || keeping->copyBytes == nullptr) return ENOENT;
    return keeping->copyBytes(carry->plan, step, fd, &carry->sourceFd);
}

// The temporary name of the plan's `index`-th step.
void tempFor(const Carry* carry, int32_t index, char* name, size_t size) {
    snprintf(name, size, "%s%06" PRId64 "-%d%s", kTempStart, carry->plan->runNumber, index,
             kTempEnd);
}

// 1 when the name is one tempFor gives.
int32_t isTempName(const char* name) {
    const size_t start = strlen(kTempStart);
    if (strncmp(name, kTempStart, start) != 0) return 0;
    const char* at = name + start;
    const size_t number = strspn(at, "0123456789");
    if (number == 0 || at[number] != '-') return 0;
    at += number + 1;
    const size_t index = strspn(at, "0123456789");
    return index > 0 && strcmp(at + index, kTempEnd) == 0;
}

// Writes a new file whole under its temporary name: 0, or the error (the
// temporary removed again).
int32_t writeTemp(Carry* carry, const PlanStep* step, const char* temp) {
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    const mode_t mode = step->hasMeta ? static_cast<mode_t>(step->meta.mode & 0777) : 0666;
    int fd = openat(carry->gameFd, temp, flags, mode);
    // One left by a run that was stopped is this tool's own.
    if (fd < 0 && errno == EEXIST && unlinkat(carry->gameFd, temp, 0) == 0)
        fd = openat(carry->gameFd, temp, flags, mode);
    if (fd < 0) return errno;
    int32_t error = 0;
    if (step->bytes != nullptr) {
        const ssize_t got = writeOnce(fd, step->bytes, step->length);
        if (got != static_cast<ssize_t>(step->length)) error = writeError(got);
    } else {
        error = copyFromSource(carry, step, fd);
    }
    if (error == 0 && step->hasMeta) restoreMeta(fd, step->meta);
    if (close(fd) != 0 && error == 0) error = errno;
    if (error != 0) unlinkat(carry->gameFd, temp, 0);
    return error;
}

// 1 for the error of a file system that has no hard links.
int32_t noHardLinks(int32_t error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK;
}

// Gives a written temporary its name while that name is free: 0, or the
// error (the temporary removed then). Some FAT drivers (fusefat) date an
// entry anew when it is renamed: a file written back gets its time again.
int32_t nameTemp(Carry* carry, const char* temp, const PlanStep* step) {
    const char* name = step->name;
    const int fd = carry->gameFd;
    int32_t error = 0;
    if (carry->hardLinks) {
        if (linkat(fd, temp, fd, name, 0) == 0) {
            // The file has its name; a temporary that stays beside it is
            // said so (and removed by the next run).
            if (unlinkat(fd, temp, 0) != 0) carry->tempLeft = errno;
            return 0;
        }
        error = errno;
        if (noHardLinks(error)) {
            carry->hardLinks = 0;
            error = 0;
        }
    }
    // Without hard links: the name checked free, then the rename (which
    // would replace an entry that came meanwhile; nothing of this tool's
    // can, under the card's lock).
    if (error == 0) {
        struct stat status;
        if (fstatat(fd, name, &status, AT_SYMLINK_NOFOLLOW) == 0)
            error = EEXIST;
        else if (errno != ENOENT)
            error = errno;
        else if (renameat(fd, temp, fd, name) != 0)
            error = errno;
        if (error == 0 && step->hasMeta) {
            const struct timespec times[2] = {{0, UTIME_NOW}, timeOf(step->meta)};
            utimensat(fd, name, times, AT_SYMLINK_NOFOLLOW);
        }
    }
    if (error != 0) unlinkat(fd, temp, 0);
    return error;
}

// Makes one change that is no new file: 0, or the error that stopped it.
int32_t change(Carry* carry, const PlanStep* step) {
    switch (step->kind) {
        case StepKind::CreateLink:
            return createLink(carry, step);
        case StepKind::Append:
            return appendLine(carry, step);
        case StepKind::Truncate:
            return truncateFile(carry, step);
        case StepKind::Delete:
            return deleteEntry(carry, step);
        case StepKind::Create:
        case StepKind::Line:
            break;
    }
    return 0;
}

// Reports a change's outcome, as a preview in a dry run where the report
// asks for it, with its reason and the lines it writes where the report
// asks for details; 1 when it counts.
int32_t reportOutcome(const Report* report, const PlanStep* step, int32_t error, int32_t dry) {
    if (error != 0) {
        report_text(report, LineKind::Error, step->failed, causeOf(error));
        return 0;
    }
    const char* text =
        dry && report->previews && step->preview != nullptr ? step->preview : step->done;
    // A reason is no failure: it goes as the line's cause, which every
    // front end shows after the line.
    report_text(report, LineKind::Normal, text, report->details ? step->reason : nullptr);
    if (report->details && (step->kind == StepKind::Create || step->kind == StepKind::Append))
        report_bytes(report, step->bytes, step->length);
    return 1;
}

// The closing count, as a preview words it in a dry run where the report
// asks for it.
void finish(const Report* report, const Plan* plan, int32_t count, int32_t dry) {
    const char* format = dry && report->previews && plan->previewFormat != nullptr
                             ? plan->previewFormat
                             : plan->summaryFormat;
    report_finish(report, format, count);
}

void reportLineStep(const Report* report, const PlanStep* step) {
    if (step->lineKind != LineKind::Error)
        report_text(report, step->lineKind, step->done, nullptr);
    else if (step->cause != nullptr || step->foreseen == 0)
        report_text(report, LineKind::Error, step->done, step->cause);
    else
        report_text(report, LineKind::Error, step->done, causeOf(step->foreseen));
}

// The error the plan's keeping is foreseen to meet (taking its room from
// `space`), its start when carried out, its failure line.
int32_t keepingForesee(const Plan* plan, Space* space) {
    const PlanKeeping* keeping = plan->keeping;
    return keeping != nullptr && keeping->foresee != nullptr ? keeping->foresee(plan, space) : 0;
}

int32_t keepingBegin(Plan* plan, const Carry* carry) {
    const PlanKeeping* keeping = plan->keeping;
    if (keeping == nullptr || keeping->begin == nullptr) return 0;
    return keeping->begin(plan, carry->gameFd, carry->gameError, carry->report);
}

void reportKeeping(const Plan* plan, const Report* report, int32_t error) {
    if (plan->keeping->reportFailure != nullptr) plan->keeping->reportFailure(plan, report, error);
}

// A change not made since the keeping failed, with its own cause where it
// has one (a read-only card says so for every file).
void reportUnkept(const Plan* plan, const Report* report, const PlanStep* step) {
    const char* cause =
        step->need.error != 0 ? causeOf(step->need.error) : plan->keeping->unkeptCause;
    report_text(report, LineKind::Error, step->failed, cause);
}

// The outcome foreseen for each change: the errno its need has whatever
// the room, else whether the room taken so far leaves it enough. The
// keeping (the journal), written first, takes its room first.
void foresee(Plan* plan) {
    Space space = plan->space;
    plan->keepingForeseen = keepingForesee(plan, &space);
    for (int32_t i = 0; i < plan->count; i++) {
        PlanStep& step = plan->steps[i];
        if (step.kind == StepKind::Line) continue;
        step.foreseen = step.need.error != 0 ? step.need.error : foresight_take(&space, &step.need);
    }
}

// Removes the temporaries a run or undo that was killed left in the game
// folder: only this tool makes names of their form.
void sweepTemps(int gameFd) {
    const int listed = dup(gameFd);
    DIR* dir = listed >= 0 ? fdopendir(listed) : nullptr;
    if (dir == nullptr) {
        if (listed >= 0) close(listed);
        return;
    }
    rewinddir(dir);
    while (const struct dirent* entry = readdir(dir))
        if (entry->d_name[0] == '.' && isTempName(entry->d_name))
            unlinkat(gameFd, entry->d_name, 0);
    closedir(dir);
}

// The new files of a batch: from `first`, the Create steps up to the first
// step that is neither a Create nor a line, within the batch's bounds. Each
// is written under its temporary name, then all are synced at once, then
// each is given its name and reported in the plan's order. Returns the
// index after the batch; `count` grows by the files named.
int32_t carryBatch(Carry* carry, int32_t first, int32_t* count) {
    Plan* plan = carry->plan;
    int32_t results[kBatchFiles];
    int32_t end = first, files = 0, written = 0;
    size_t bytes = 0;
    for (; end < plan->count && files < kBatchFiles && bytes < kBatchBytes; end++) {
        const PlanStep* step = &plan->steps[end];
        if (step->kind == StepKind::Line) continue;
        if (step->kind != StepKind::Create) break;
        char temp[64];
        tempFor(carry, end, temp, sizeof temp);
        int32_t& result = results[files++];
        result = step->journalError != 0 ? step->journalError
                 : carry->gameFd < 0     ? carry->gameError
                                         : 0;
        if (result == 0) {
            report_slowStep(carry->report);
            result = writeTemp(carry, step, temp);
        }
        written += result == 0;
        bytes += step->bytes != nullptr ? step->length : static_cast<size_t>(step->size);
    }
    // Synced before any is named: a name never holds a file whose bytes may
    // still be lost (a card pulled out, the power gone).
    const int32_t synced = written > 0 ? sync_folder(carry->gameFd) : 0;
    for (int32_t i = first, file = 0; i < end; i++) {
        const PlanStep* step = &plan->steps[i];
        if (step->kind == StepKind::Line) {
            reportLineStep(carry->report, step);
            continue;
        }
        int32_t result = results[file++];
        char temp[64];
        tempFor(carry, i, temp, sizeof temp);
        if (result == 0 && synced != 0) {
            unlinkat(carry->gameFd, temp, 0);
            result = synced;
        }
        if (result == 0) result = nameTemp(carry, temp, step);
        *count += reportOutcome(carry->report, step, result, 0);
        if (carry->tempLeft != 0) {
            char* shown = card_shownInGame(temp);
            report_failure(carry->report, causeOf(carry->tempLeft), "Can't remove %s", shown);
            free(shown);
        }
        carry->tempLeft = 0;
    }
    return end;
}

// The changes of the plan, in order, each reported; returns those made.
// Stops before a change once the stop check says so.
int32_t carrySteps(Carry* carry, int32_t bookkeeping, int32_t* stopped) {
    Plan* plan = carry->plan;
    int32_t count = 0;
    for (int32_t i = 0; i < plan->count;) {
        const PlanStep* step = &plan->steps[i];
        if (step->kind == StepKind::Line) {
            reportLineStep(carry->report, step);
            i++;
            continue;
        }
        if (bookkeeping != 0) {
            reportUnkept(plan, carry->report, step);
            i++;
            continue;
        }
        if (stopCheck != nullptr && stopCheck()) {
            *stopped = 1;
            break;
        }
        if (step->kind == StepKind::Create) {
            i = carryBatch(carry, i, &count);
            continue;
        }
        int32_t error = step->journalError;
        if (error == 0 && carry->gameFd < 0) error = carry->gameError;
        if (error == 0) {
            report_slowStep(carry->report);
            error = change(carry, step);
        }
        count += reportOutcome(carry->report, step, error, 0);
        i++;
    }
    return count;
}

// A line step of the formatted text: formatted once into a short stack
// buffer and copied, again into its own block only when it is longer.
PlanStep* addLineStep(Plan* plan, LineKind kind, const char* format, va_list args) {
    char shortLine[256];
    va_list again;
    va_copy(again, args);
    const int formatted = vsnprintf(shortLine, sizeof shortLine, format, args);
    const size_t length = formatted < 0 ? 0 : static_cast<size_t>(formatted);
    PlanStep* step = plan_addStep(plan, StepKind::Line);
    step->lineKind = kind;
    step->done = static_cast<char*>(z_mem_alloc(length + 1));
    if (length < sizeof shortLine)
        memcpy(step->done, formatted < 0 ? "" : shortLine, length + 1);
    else
        vsnprintf(step->done, length + 1, format, again);
    va_end(again);
    return step;
}

}  // namespace

Plan* plan_make(const char* word, const char* summaryFormat, const char* previewFormat) {
    auto* plan = static_cast<Plan*>(z_mem_calloc(1, sizeof(Plan)));
    plan->word = word;
    plan->summaryFormat = summaryFormat;
    plan->previewFormat = previewFormat;
    return plan;
}

void plan_free(Plan* plan) {
    for (int32_t i = 0; i < plan->count; i++) {
        PlanStep& step = plan->steps[i];
        if (step.texts != nullptr) {
            free(step.texts);
        } else {
            free(step.done);
            free(step.preview);
            free(step.reason);
            free(step.failed);
        }
        free(step.name);
        free(step.bytes);
    }
    free(plan->steps);
    free(plan->gameFolder);
    if (plan->keeping != nullptr && plan->keeping->release != nullptr) plan->keeping->release(plan);
    free(plan);
}

PlanStep* plan_addStep(Plan* plan, StepKind kind) {
    array_room(&plan->steps, plan->count, &plan->capacity);
    PlanStep* step = &plan->steps[plan->count++];
    *step = {};
    step->kind = kind;
    step->lineKind = LineKind::Normal;
    return step;
}

void plan_setTexts(PlanStep* step, const StepTexts& texts) {
    const StepText* each[] = {&texts.done, &texts.preview, &texts.reason, &texts.failed};
    char** into[] = {&step->done, &step->preview, &step->reason, &step->failed};
    constexpr int32_t kTexts = sizeof each / sizeof each[0];
    // Each part measured once: the lengths are kept for the copying.
    size_t lengths[kTexts][PLAN_TEXT_PARTS] = {};
    size_t total = 0;
    for (int32_t i = 0; i < kTexts; i++) {
        for (int32_t j = 0; j < PLAN_TEXT_PARTS && each[i]->parts[j] != nullptr; j++)
            total += lengths[i][j] = strlen(each[i]->parts[j]);
        total += each[i]->parts[0] != nullptr;
    }
    free(step->texts);
    char* out = step->texts = static_cast<char*>(z_mem_alloc(total));
    for (int32_t i = 0; i < kTexts; i++) {
        *into[i] = nullptr;
        if (each[i]->parts[0] == nullptr) continue;
        *into[i] = out;
        for (int32_t j = 0; j < PLAN_TEXT_PARTS && each[i]->parts[j] != nullptr; j++) {
            memcpy(out, each[i]->parts[j], lengths[i][j]);
            out += lengths[i][j];
        }
        *out++ = '\0';
    }
}

void plan_addLine(Plan* plan, LineKind kind, const char* cause, const char* format, ...) {
    va_list args;
    va_start(args, format);
    addLineStep(plan, kind, format, args)->cause = cause;
    va_end(args);
}

void plan_addFailure(Plan* plan, int32_t error, const char* format, ...) {
    va_list args;
    va_start(args, format);
    addLineStep(plan, LineKind::Error, format, args)->foreseen = error;
    va_end(args);
}

int32_t plan_changes(const Plan* plan) {
    int32_t changes = 0;
    for (int32_t i = 0; i < plan->count; i++) changes += plan->steps[i].kind != StepKind::Line;
    return changes;
}

int32_t plan_show(Plan* plan, const Report* report) {
    foresee(plan);
    if (plan->keepingForeseen != 0) reportKeeping(plan, report, plan->keepingForeseen);
    int32_t count = 0;
    for (int32_t i = 0; i < plan->count; i++) {
        const PlanStep* step = &plan->steps[i];
        if (step->kind == StepKind::Line)
            reportLineStep(report, step);
        else if (plan->keepingForeseen != 0)
            reportUnkept(plan, report, step);
        else
            count += reportOutcome(report, step, step->foreseen, 1);
    }
    finish(report, plan, count, 1);
    return count;
}

int32_t plan_carryOut(Plan* plan, const Report* report) {
    lastStopped = 0;
    const int32_t changes = plan_changes(plan);
    Carry carry = {plan, report, -1, ENOENT, 1, -1, 0, 0};
    if (plan->gameFolder != nullptr)
        carry.gameFd = open(plan->gameFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (carry.gameFd >= 0)
        sweepTemps(carry.gameFd);
    else if (plan->gameFolder != nullptr)
        carry.gameError = errno;
    const int32_t bookkeeping = keepingBegin(plan, &carry);
    if (bookkeeping != 0) reportKeeping(plan, report, bookkeeping);
    int32_t stopped = 0;
    const int32_t count = carrySteps(&carry, bookkeeping, &stopped);
    if (carry.sourceFd >= 0) close(carry.sourceFd);
    if (carry.gameFd >= 0) close(carry.gameFd);
    if (stopped)
        report_line(report, LineKind::Normal, "Stopped after %d of %d changes", count, changes);
    if (count > 0) sync_card(report, plan->gameFolder);
    if (bookkeeping == 0 && plan->keeping != nullptr && plan->keeping->end != nullptr)
        plan->keeping->end(plan, report, count, changes, carry.touched);
    lastStopped = stopped;
    if (stopped)
        report_line(report, LineKind::Summary, plan->summaryFormat, count);
    else
        finish(report, plan, count, 0);
    return count;
}

void plan_setStopCheck(StopCheck check) { stopCheck = check; }

int32_t plan_stopped() { return lastStopped; }

char* plan_entryPath(const Plan* plan, const char* name) {
    return z_str_merge(3, plan->gameFolder, "/", name);
}
