// Undo last run: takes back the newest real run not undone yet, from its
// journal alone (journal.h), whatever point the run reached. The journal is
// read and checked whole first: a damaged or unreadable one stops undo with
// a line naming it, and undo never goes past it to an older run. Each
// change is taken back only where the entry is as the run left it, which
// is always a whole file (a new file is given its name only once it is
// whole): an INI file the run wrote is removed while its bytes are those
// written; an appended line is cut off while the file is its old bytes and
// that line, or a beginning of it (a line only partly written to a full
// card and not cut back), and the file gets its old time again; a deleted
// file is written back while its name is free, with its mode, owner and
// time. A change the run never made needs nothing; anything changed since
// is kept and reported, a failure. A run whose every change needs nothing
// (an earlier undo took it back, but could not mark it) is marked undone
// and passed over, so undo is never stuck on one run. Undo keeps no
// journal of its own; its run's journal is marked undone, unless a change
// could not be taken back (a full card, an I/O error): the journal then
// stays, and undo run again finishes the work.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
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

constexpr const char* kChangedSince = PLAN_CHANGED_SINCE_CAUSE;

// An entry of the game folder as it is now, read through the folder's
// descriptor without following a link: whether there is one, what lstat
// says of it; for a regular file its size, the hash of its bytes, the hash
// of its first `split` bytes and the bytes after them (when no more than
// the tail asked for); for a link, its target. `error` is the errno that
// kept it from being read (0 when it was): an entry that cannot be read is
// neither known to be gone nor to be as the run left it.
struct Entry {
    int32_t exists;
    struct stat status;
    uint64_t hash;
    uint64_t headHash;
    char* tail;
    size_t tailLength;
    char* target;
    size_t targetLength;
    int32_t error;
};

// Reads a regular file's hashes (and its tail) in pieces.
int32_t readFile(int fd, int64_t split, size_t tailMost, Entry* entry) {
    char buffer[16384];
    entry->hash = entry->headHash = BYTE_HASH_START;
    const int64_t size = entry->status.st_size;
    const int32_t keepTail =
        split >= 0 && size >= split && size - split <= static_cast<int64_t>(tailMost);
    if (keepTail)
        entry->tail = static_cast<char*>(z_mem_alloc(static_cast<size_t>(size - split) + 1));
    for (int64_t at = 0; at < size;) {
        const size_t want = size - at < static_cast<int64_t>(sizeof buffer)
                                ? static_cast<size_t>(size - at)
                                : sizeof buffer;
        const ssize_t got = pread(fd, buffer, want, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        // A file cut while it is read is no longer as the run left it.
        if (got == 0) return EAGAIN;
        entry->hash = byteSet_hashMore(entry->hash, buffer, static_cast<size_t>(got));
        const int64_t head = split > at ? (split - at < got ? split - at : got) : 0;
        entry->headHash = byteSet_hashMore(entry->headHash, buffer, static_cast<size_t>(head));
        if (keepTail && got > head)
            memcpy(entry->tail + (at + head - split), buffer + head,
                   static_cast<size_t>(got - head));
        at += got;
    }
    if (keepTail) entry->tailLength = static_cast<size_t>(size - split);
    return 0;
}

Entry entryAt(int gameFd, const char* name, int64_t split, size_t tailMost) {
    Entry entry = {};
    if (fstatat(gameFd, name, &entry.status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) entry.error = errno;
        return entry;
    }
    entry.exists = 1;
    if (S_ISLNK(entry.status.st_mode)) {
        char target[PATH_MAX];
        const ssize_t got = readlinkat(gameFd, name, target, sizeof target);
        if (got < 0) {
            entry.error = errno;
            return entry;
        }
        entry.target = z_str_sub(target, 0, static_cast<int32_t>(got));
        entry.targetLength = static_cast<size_t>(got);
    } else if (S_ISREG(entry.status.st_mode)) {
        const int fd =
            openat(gameFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 || fstat(fd, &entry.status) != 0) {
            entry.error = errno;
        } else {
            entry.error = readFile(fd, split, tailMost, &entry);
        }
        if (fd >= 0) close(fd);
    }
    return entry;
}

void freeEntry(Entry* entry) {
    free(entry->tail);
    free(entry->target);
}

// 1 when the entry is a regular file of `length` bytes hashing to `hash`.
int32_t holdsFile(const Entry& entry, int64_t length, uint64_t hash) {
    return entry.exists && S_ISREG(entry.status.st_mode) && entry.status.st_size == length &&
           entry.hash == hash;
}

// How a step taking back a change is told: done, as a preview, and why.
struct UndoWords {
    const char* done;
    const char* preview;
    const char* reason;
};

constexpr UndoWords kRemove = {"Removed", "Would remove", "the run wrote it"};
constexpr UndoWords kTakeOff = {"Took the icon line off", "Would take the icon line off",
                                "the run appended it"};
constexpr UndoWords kRestore = {"Restored", "Would restore", "the run deleted it"};

// A step taking back one change, its lines named after the entry.
PlanStep* undoStep(Plan* plan, StepKind kind, const JournalEntry& change, const UndoWords& words) {
    PlanStep* step = plan_addStep(plan, kind);
    step->name = z_str_dup(change.name);
    plan_setTexts(step, {{{words.done, " ", change.name}},
                         {{words.preview, " ", change.name}},
                         {{words.reason}},
                         {{"Can't undo ", change.name}}});
    return step;
}

// The step that cuts an appended line off again, or a line saying the file
// changed since; nothing where the line was never appended. 1 when the
// file is as the run left it or never had the line.
int32_t takeBackAppend(Plan* plan, const JournalEntry& change, const Entry& now) {
    const int64_t old = change.oldSize;
    const int32_t oldBytes = now.exists && S_ISREG(now.status.st_mode) &&
                             now.status.st_size >= old && now.headHash == change.oldHash;
    if (oldBytes && now.status.st_size == old) return 1;
    if (!oldBytes || now.tail == nullptr || now.tailLength > static_cast<size_t>(change.length) ||
        memcmp(now.tail, change.bytes, now.tailLength) != 0)
        return 0;
    PlanStep* step = undoStep(plan, StepKind::Truncate, change, kTakeOff);
    step->size = now.status.st_size;
    step->hash = now.hash;
    step->keep = old;
    step->hasMeta = 1;
    step->meta = change.meta;
    char* path = plan_entryPath(plan, change.name);
    step->need.error = foresight_append(&plan->space, path, 0).error;
    free(path);
    return 1;
}

// The step that writes back a deleted file (from the journal's bytes) or
// link, or a line saying its name holds something else now; nothing where
// the file is still there as it was.
int32_t takeBackDeletion(Plan* plan, const JournalEntry& change, const Entry& now) {
    const int32_t link = change.kind == JournalKind::Unlinked;
    if (now.exists) {
        if (link)
            return S_ISLNK(now.status.st_mode) &&
                   now.targetLength == static_cast<size_t>(change.length) &&
                   memcmp(now.target, change.bytes, now.targetLength) == 0;
        return holdsFile(now, change.length, change.hash);
    }
    PlanStep* step =
        undoStep(plan, link ? StepKind::CreateLink : StepKind::Create, change, kRestore);
    step->hash = change.hash;
    step->hasMeta = 1;
    step->meta = change.meta;
    if (link) {
        step->bytes = z_str_dup(change.bytes);
        step->length = static_cast<size_t>(change.length);
    } else {
        // Counted in 64 bits: a record may be larger than the device's
        // size_t holds.
        step->from = change.offset;
        step->size = change.length;
    }
    const uint64_t room = link ? 0 : static_cast<uint64_t>(change.length);
    step->need =
        foresight_create(&plan->space, room > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(room));
    return 1;
}

// The step that takes back one change, or a failure line where the entry
// is no longer as the run left it or cannot be read; nothing where the run
// never made it. 0 when the entry cannot be read.
int32_t takeBack(Plan* plan, int gameFd, const JournalEntry& change) {
    const int32_t appended = change.kind == JournalKind::Appended;
    Entry now = entryAt(gameFd, change.name, appended ? change.oldSize : -1,
                        appended ? static_cast<size_t>(change.length) : 0);
    if (now.error != 0) {
        plan_addFailure(plan, now.error, "Can't undo %s", change.name);
        freeEntry(&now);
        return 0;
    }
    int32_t asLeft = 1;
    switch (change.kind) {
        case JournalKind::Created:
            if (!now.exists) break;
            if (!holdsFile(now, change.length, change.hash)) {
                asLeft = 0;
                break;
            }
            {
                PlanStep* step = undoStep(plan, StepKind::Delete, change, kRemove);
                step->size = now.status.st_size;
                step->hash = now.hash;
                step->need.error = foresight_delete(&plan->space, &now.status);
            }
            break;
        case JournalKind::Appended:
            asLeft = takeBackAppend(plan, change, now);
            break;
        case JournalKind::Deleted:
        case JournalKind::Unlinked:
            asLeft = takeBackDeletion(plan, change, now);
            break;
    }
    if (!asLeft) plan_addLine(plan, LineKind::Error, kChangedSince, "Can't undo %s", change.name);
    freeEntry(&now);
    return 1;
}

// The line of a journal that cannot be trusted: it names it, says what is
// wrong, and how to set it aside.
void addDamage(Plan* plan, const char* name, const char* damage, int32_t error) {
    char* device = journal_devicePath(name);
    char* path = card_shownPath(device);
    free(device);
    const char* dot = strrchr(name, '.');
    char* stem = z_str_sub(name, 0, static_cast<int32_t>(dot - name));
    char* cause = z_str_merge(4, damage != nullptr ? damage : strerror(error), "; rename it (to ",
                              stem, ".damaged, say) to set it aside and undo the run before it");
    PlanStep* step = plan_addStep(plan, StepKind::Line);
    step->lineKind = LineKind::Error;
    step->done = z_str_merge(3, "The undo journal ", path, " is damaged");
    // The cause lives as long as the plan: kept in the step's failed line.
    step->failed = cause;
    step->cause = cause;
    free(stem);
    free(path);
}

// Plans the journal's take-backs. 1 when there is nothing left to take
// back: no step and no line was added.
int32_t planJournal(Plan* plan, int gameFd, const Journal* journal, int32_t* allRead) {
    const int32_t before = plan->count;
    for (int32_t i = 0; i < journal->count; i++)
        *allRead &= takeBack(plan, gameFd, journal->entries[i]);
    return plan->count == before;
}

const char* labelOf(const Journal* journal) {
    const Task* run = task_named(journal->word);
    return run != nullptr ? run->label : journal->word;
}

// Undo's keeping (plan.h): the journals it passes over are marked undone
// before its first change, the one it takes back once every change of that
// run was taken back. An undo that could not make every change (a full
// card, an I/O error) keeps its journal, so that undo can be run again to
// finish: what was taken back already needs nothing then. The files it
// writes back are copied from the journal it takes back.
struct UndoMarks {
    char* undone;  // the journal taken back, or null
    char** spent;  // newer journals with nothing left to take back
    int32_t spentCount;
    int32_t spentCapacity;
};

UndoMarks* marksOf(const Plan* plan) { return static_cast<UndoMarks*>(plan->kept); }

int32_t marking(const Plan* plan) {
    const UndoMarks* marks = marksOf(plan);
    return marks->undone != nullptr || marks->spentCount > 0;
}

void addSpent(Plan* plan, const char* name) {
    UndoMarks* marks = marksOf(plan);
    array_room(&marks->spent, marks->spentCount, &marks->spentCapacity);
    marks->spent[marks->spentCount++] = z_str_dup(name);
}

// Marks the journal undone; a failure is reported.
void markUndone(const Report* report, const char* name) {
    const int32_t error = journal_markUndone(name);
    if (error == 0) return;
    char* path = journal_devicePath(name);
    report_failure(report, journal_cause(error), "Can't mark %s undone", path);
    free(path);
}

int32_t foreseeMarks(const Plan* plan, Space*) { return marking(plan) ? journal_foreseeMark() : 0; }

int32_t beginMarks(Plan* plan, int, int32_t, const Report* report) {
    if (!marking(plan)) return 0;
    const int32_t error = journal_foreseeMark();
    if (error != 0) return error;
    const UndoMarks* marks = marksOf(plan);
    for (int32_t i = 0; i < marks->spentCount; i++) markUndone(report, marks->spent[i]);
    return 0;
}

void reportNoMarks(const Plan*, const Report* report, int32_t error) {
    char* shown = card_shownPath(CARD_UNDO);
    report_failure(report, journal_cause(error), "Can't mark runs undone in %s", shown);
    free(shown);
}

void endMarks(Plan* plan, const Report* report, int32_t made, int32_t changes, int32_t) {
    const UndoMarks* marks = marksOf(plan);
    if (marks->undone != nullptr && made == changes) markUndone(report, marks->undone);
}

int32_t copyFromJournal(const Plan* plan, const PlanStep* step, int out, int* source) {
    if (*source < 0) *source = journal_openBytes(marksOf(plan)->undone);
    if (*source < 0) return errno;
    const int32_t error = journal_copyBytes(*source, step->from, step->size, step->hash, out);
    return error == JOURNAL_STALE ? PLAN_SOURCE_CHANGED : error;
}

void releaseMarks(Plan* plan) {
    UndoMarks* marks = marksOf(plan);
    free(marks->undone);
    for (int32_t i = 0; i < marks->spentCount; i++) free(marks->spent[i]);
    free(marks->spent);
    free(marks);
    plan->kept = nullptr;
}

constexpr PlanKeeping kUndoKeeping = {
    foreseeMarks, beginMarks,      reportNoMarks, "the run can't be marked undone",
    endMarks,     copyFromJournal, releaseMarks,
};

}  // namespace

Plan* task_planUndo(const Task* task, const Location*, const Report* report) {
    Plan* plan = task_newPlan(task);
    plan->keeping = &kUndoKeeping;
    plan->kept = z_mem_calloc(1, sizeof(UndoMarks));
    report_line(report, LineKind::Progress, "%s", "Reading the undo journal");
    Identities identities = identity_make();
    plan->gameFolder = task_gameFolder(report, &identities);
    identity_free(&identities);
    if (plan->gameFolder == nullptr) return plan;
    int32_t error = 0, count = 0;
    JournalFile* files = journal_list(&count, &error);
    if (error != 0) {
        task_cannotReadJournals(plan, error);
        return plan;
    }
    const int gameFd = open(plan->gameFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (gameFd < 0) {
        char* shown = card_shownPath(CARD_GAME);
        plan_addFailure(plan, errno, "Can't read %s", shown);
        free(shown);
        journal_freeList(files, count);
        return plan;
    }
    plan->space = foresight_space(plan->gameFolder);
    int32_t found = 0;
    for (int32_t i = count - 1; i >= 0 && !found; i--) {
        if (files[i].undone) continue;
        const char* damage = nullptr;
        Journal* journal = journal_open(files[i].name, &damage, &error);
        if (journal == nullptr) {
            addDamage(plan, files[i].name, damage, error);
            found = 1;
            break;
        }
        int32_t allRead = 1;
        if (planJournal(plan, gameFd, journal, &allRead)) {
            report_line(report, LineKind::Progress, "Already taken back: %s (%d changes)",
                        labelOf(journal), journal->count);
            addSpent(plan, files[i].name);
        } else {
            found = 1;
            report_line(report, LineKind::Progress, "Taking back: %s (%d changes)",
                        labelOf(journal), journal->count);
            plan->runNumber = files[i].number;
            // A change whose file cannot be read is not taken back: the
            // journal stays, for undo to be run again.
            if (allRead) marksOf(plan)->undone = z_str_dup(files[i].name);
        }
        journal_free(journal);
    }
    if (!found) plan_addLine(plan, LineKind::Normal, nullptr, "%s", "Nothing to undo");
    close(gameFd);
    journal_freeList(files, count);
    return plan;
}
