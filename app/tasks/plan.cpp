// Plans: their steps, the dry run's showing of them and the real run's
// carrying out. Owns every plan's steps and their strings.
//
// Carrying out a step never leaves a torn file: a new file is created with
// O_EXCL (never over an entry of any kind: FAT has no hard links and the
// device's 2.6.24 kernel no renameat2, so no file is written aside and
// renamed) and filled in one write, and removed again when that write fails
// or falls short; an appended line is written in one write, and a short or
// failed write is cut back to the file's old size. A file to append to, cut
// or delete is first checked to be as the plan read it (its size and the
// hash of its bytes), so a file changed in between is never touched.
#include "plan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "array.h"
#include "byte_set.h"
#include "card.h"
#include "journal.h"
#include "task_steps.h"
#include "tasks.h"
#include "zel_pack_mem.h"
#include "zel_pack_str.h"

namespace {

// The outcome of a file no longer as the plan read it.
constexpr int32_t kChangedSince = -1;

const char* causeOf(int32_t error) {
    return error == kChangedSince ? "changed since" : report_cause(error);
}

// A write of all the bytes, again after a signal; the bytes written.
ssize_t writeAll(int fd, const char* bytes, size_t length) {
    ssize_t got;
    do {
        got = write(fd, bytes, length);
    } while (got < 0 && errno == EINTR);
    return got;
}

// The error of a write that did not write `length` bytes: its errno, or
// ENOSPC for a short write (a full card).
int32_t writeError(ssize_t got) { return got < 0 ? errno : ENOSPC; }

int32_t createFile(const char* path, const char* bytes, size_t length) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    const ssize_t got = writeAll(fd, bytes, length);
    int32_t error = got == static_cast<ssize_t>(length) ? 0 : writeError(got);
    if (close(fd) != 0 && error == 0) error = errno;
    // A file left half-written (a full card) is this run's own: remove it.
    if (error != 0) unlink(path);
    return error;
}

int32_t createLink(const char* path, const char* target) {
    return symlink(target, path) == 0 ? 0 : errno;
}

// 1 when the first `size` bytes of the open file hash to `hash`.
int32_t holdsBytes(int fd, int64_t size, uint64_t hash) {
    char buffer[16384];
    uint64_t read = BYTE_HASH_START;
    for (int64_t at = 0; at < size;) {
        const size_t want =
            size - at < static_cast<int64_t>(sizeof buffer) ? size - at : sizeof buffer;
        const ssize_t got = pread(fd, buffer, want, at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return 0;
        read = byteSet_hashMore(read, buffer, static_cast<size_t>(got));
        at += got;
    }
    return read == hash;
}

// Opens a regular file for changing, never through a link, and checks that
// it is as the plan read it (its size, then the hash of its bytes): the
// descriptor, or -1 with the error.
int openAsRead(const PlanStep* step, const char* path, int flags, int32_t* error) {
    const int fd = open(path, flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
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

int32_t appendLine(const PlanStep* step, const char* path) {
    int32_t error = 0;
    const int fd = openAsRead(step, path, O_RDWR | O_APPEND, &error);
    if (fd < 0) return error;
    const ssize_t got = writeAll(fd, step->bytes, step->length);
    if (got != static_cast<ssize_t>(step->length)) {
        error = writeError(got);
        // A line only partly written (a full card) is cut off again.
        if (got > 0 && ftruncate(fd, step->size) != 0) error = errno;
    }
    if (close(fd) != 0 && error == 0) error = errno;
    return error;
}

int32_t truncateFile(const PlanStep* step, const char* path) {
    int32_t error = 0;
    const int fd = openAsRead(step, path, O_RDWR, &error);
    if (fd < 0) return error;
    if (ftruncate(fd, step->keep) != 0) error = errno;
    if (close(fd) != 0 && error == 0) error = errno;
    return error;
}

// unlink, not remove: a directory that happens to end in ".ini" is no
// launcher file and is never taken away.
int32_t deleteEntry(const PlanStep* step, const char* path) {
    if (step->link) {
        char target[PATH_MAX];
        const ssize_t got = readlink(path, target, sizeof target);
        if (got < 0 && errno != EINVAL) return errno;
        if (got < 0 || static_cast<size_t>(got) != step->length ||
            memcmp(target, step->bytes, step->length) != 0)
            return kChangedSince;
    } else {
        int32_t error = 0;
        const int fd = openAsRead(step, path, O_RDONLY, &error);
        if (fd < 0) return error;
        close(fd);
    }
    return unlink(path) == 0 ? 0 : errno;
}

// Makes one change: 0, or the error that stopped it.
int32_t change(const Plan* plan, const PlanStep* step) {
    char* path = plan_entryPath(plan, step->name);
    int32_t error = 0;
    switch (step->kind) {
        case StepKind::Create:
            error = createFile(path, step->bytes, step->length);
            break;
        case StepKind::CreateLink:
            error = createLink(path, step->bytes);
            break;
        case StepKind::Append:
            error = appendLine(step, path);
            break;
        case StepKind::Truncate:
            error = truncateFile(step, path);
            break;
        case StepKind::Delete:
            error = deleteEntry(step, path);
            break;
        case StepKind::Line:
            break;
    }
    free(path);
    return error;
}

// Reports a change's outcome, as a preview in a dry run where the report
// asks for it, with its reason and the lines it writes where the report
// asks for details; 1 when it counts.
int32_t reportOutcome(const Report* report, const PlanStep* step, int32_t error, int32_t dry) {
    if (error != 0) {
        report_failure(report, causeOf(error), "%s", step->failed);
        return 0;
    }
    const char* text =
        dry && report->previews && step->preview != nullptr ? step->preview : step->done;
    // A reason is no failure: it goes as the line's cause, which every
    // front end shows after the line.
    report_reasoned(report, report->details ? step->reason : nullptr, "%s", text);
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
    task_finish(report, format, count);
}

// The cause of a change not made since no undo journal could be kept.
constexpr const char* kNoJournal = "no undo journal";

// 1 when a real run of the plan journals its changes first.
int32_t journaling(const Plan* plan) {
    return plan->journaled && journal_enabled() && plan_changes(plan) > 0;
}

void reportNoJournal(const Report* report, int32_t error) {
    char* shown = card_shownPath(CARD_UNDO);
    report_failure(report, causeOf(error), "Can't keep the undo journal in %s", shown);
    free(shown);
}

// The outcome foreseen for each change: the errno its need has whatever
// the room, else whether the room taken so far leaves it enough. The
// journal, written first, takes its room first.
void foresee(Plan* plan) {
    Space space = plan->space;
    plan->journalForeseen = journaling(plan) ? journal_foresee(plan, &space) : 0;
    for (int32_t i = 0; i < plan->count; i++) {
        PlanStep& step = plan->steps[i];
        if (step.kind == StepKind::Line) continue;
        step.foreseen = step.need.error != 0 ? step.need.error : foresight_take(&space, &step.need);
    }
}

void reportLineStep(const Report* report, const PlanStep* step) {
    if (step->lineKind != LineKind::Error)
        report_line(report, step->lineKind, "%s", step->done);
    else if (step->cause != nullptr || step->foreseen == 0)
        report_failure(report, step->cause, "%s", step->done);
    else
        report_failure(report, causeOf(step->foreseen), "%s", step->done);
}

PlanStep* addLineStep(Plan* plan, LineKind kind, const char* format, va_list args) {
    va_list again;
    va_copy(again, args);
    const int length = vsnprintf(nullptr, 0, format, args);
    PlanStep* step = plan_addStep(plan, StepKind::Line);
    step->lineKind = kind;
    step->done = static_cast<char*>(z_mem_alloc(static_cast<size_t>(length < 0 ? 0 : length) + 1));
    step->done[0] = '\0';
    if (length >= 0) vsnprintf(step->done, static_cast<size_t>(length) + 1, format, again);
    va_end(again);
    return step;
}

}  // namespace

Plan* plan_make(const Task* task) {
    auto* plan = static_cast<Plan*>(z_mem_calloc(1, sizeof(Plan)));
    plan->word = task->word;
    plan->summaryFormat = task->summary;
    plan->previewFormat = task->preview;
    plan->journaled = 1;
    return plan;
}

void plan_free(Plan* plan) {
    for (int32_t i = 0; i < plan->count; i++) {
        PlanStep& step = plan->steps[i];
        free(step.done);
        free(step.preview);
        free(step.reason);
        free(step.failed);
        free(step.name);
        free(step.bytes);
    }
    free(plan->steps);
    free(plan->gameFolder);
    free(plan->undoneJournal);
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
    if (plan->journalForeseen != 0) reportNoJournal(report, plan->journalForeseen);
    int32_t count = 0;
    for (int32_t i = 0; i < plan->count; i++) {
        const PlanStep* step = &plan->steps[i];
        if (step->kind == StepKind::Line)
            reportLineStep(report, step);
        else if (plan->journalForeseen != 0)
            report_failure(report, kNoJournal, "%s", step->failed);
        else
            count += reportOutcome(report, step, step->foreseen, 1);
    }
    finish(report, plan, count, 1);
    return count;
}

int32_t plan_carryOut(Plan* plan, const Report* report) {
    int32_t journalError = 0;
    if (journaling(plan)) journalError = journal_write(plan);
    if (journalError != 0) reportNoJournal(report, journalError);
    int32_t count = 0;
    for (int32_t i = 0; i < plan->count; i++) {
        const PlanStep* step = &plan->steps[i];
        if (step->kind == StepKind::Line) {
            reportLineStep(report, step);
        } else if (journalError != 0) {
            report_failure(report, kNoJournal, "%s", step->failed);
        } else {
            report_slowStep(report);
            count += reportOutcome(report, step, change(plan, step), 0);
        }
    }
    if (count > 0) task_sync(report, plan->gameFolder);
    if (journaling(plan) && journalError == 0) journal_prune();
    // An undo that could not make every change (a full card, an I/O error)
    // keeps its journal, so that undo can be run again to finish: what was
    // taken back already needs nothing then.
    if (plan->undoneJournal != nullptr && count == plan_changes(plan))
        journal_markUndone(plan->undoneJournal);
    finish(report, plan, count, 0);
    return count;
}

char* plan_entryPath(const Plan* plan, const char* name) {
    return z_str_merge(3, plan->gameFolder, "/", name);
}
