// Undo last run: takes back the newest real run not undone yet, from its
// journal alone (journal.h), whatever point the run reached. Each change is
// taken back only where the file is as the run left it: an INI file the run
// wrote is removed while its bytes are those written or a beginning of them
// (a run stopped while writing it); an appended line is cut off while the
// file is its old bytes and that line, or a beginning of it; a deleted file
// is written back while its name is free, and finished where the name holds
// a beginning of it (an undo stopped while writing it back). A change the
// run never made needs nothing; anything changed since is kept and reported, a failure.
// Undo keeps no journal of its own; its run's journal is marked undone,
// unless a change could not be taken back (a full card, an I/O error): the
// journal then stays, and undo run again finishes the work, since a change
// taken back already needs nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "byte_set.h"
#include "card.h"
#include "ini_files.h"
#include "journal.h"
#include "task_steps.h"
#include "tasks.h"
#include "zel_pack_mem.h"
#include "zel_pack_str.h"

namespace {

constexpr const char* kChangedSince = "changed since";

// An entry of the game folder as it is now: whether there is one, what
// lstat says of it and, for a regular file, its bytes; for a link, its
// target. `error` is the errno that kept it from being read (0 when it
// was): an entry that cannot be read is neither known to be gone nor to be
// as the run left it.
struct Entry {
    int32_t exists;
    struct stat status;
    char* bytes;
    size_t length;
    int32_t error;
};

// A regular file is read at once, without a lookup of its own (a link, a
// folder or another kind of entry refuses that open, and only then is
// looked at).
Entry entryAt(const char* path) {
    Entry entry = {};
    entry.bytes = iniFiles_bytes(path, &entry.length, &entry.status);
    if (entry.bytes != nullptr || errno == ENOENT || errno == ENOTDIR) {
        entry.exists = entry.bytes != nullptr;
        return entry;
    }
    if (errno != ELOOP && errno != ENODEV && errno != ENXIO) {
        entry.error = errno;
        return entry;
    }
    if (lstat(path, &entry.status) != 0) {
        if (errno != ENOENT) entry.error = errno;
        return entry;
    }
    entry.exists = 1;
    if (S_ISLNK(entry.status.st_mode)) {
        char target[PATH_MAX];
        const ssize_t got = readlink(path, target, sizeof target);
        if (got >= 0) {
            entry.bytes = z_str_sub(target, 0, static_cast<int32_t>(got));
            entry.length = static_cast<size_t>(got);
        } else {
            entry.error = errno;
        }
    }
    return entry;
}

uint64_t hashOf(const char* bytes, size_t length) {
    return byteSet_hashMore(BYTE_HASH_START, bytes, length);
}

// 1 when the entry is a regular file, or a link, holding `bytes`, or a
// beginning of them when `beginning`.
int32_t holds(const Entry& entry, int32_t link, const char* bytes, size_t length,
              int32_t beginning) {
    if (!entry.exists || entry.bytes == nullptr) return 0;
    if (link ? !S_ISLNK(entry.status.st_mode) : !S_ISREG(entry.status.st_mode)) return 0;
    if (beginning ? entry.length > length : entry.length != length) return 0;
    return entry.length == 0 || memcmp(entry.bytes, bytes, entry.length) == 0;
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
    step->done = z_str_merge(3, words.done, " ", change.name);
    step->preview = z_str_merge(3, words.preview, " ", change.name);
    step->reason = z_str_dup(words.reason);
    step->failed = z_str_merge(2, "Can't undo ", change.name);
    return step;
}

// The step that takes back one change, or a failure line where the entry
// is no longer as the run left it or cannot be read; nothing where the run
// never made it. 0 when the entry cannot be read.
int32_t takeBack(Plan* plan, const JournalEntry& change) {
    char* path = plan_entryPath(plan, change.name);
    Entry now = entryAt(path);
    if (now.error != 0) {
        plan_addFailure(plan, now.error, "Can't undo %s", change.name);
        free(path);
        return 0;
    }
    const uint64_t nowHash = now.bytes != nullptr ? hashOf(now.bytes, now.length) : 0;
    int32_t changedSince = 0;
    switch (change.kind) {
        case JournalKind::Created:
            if (!now.exists) break;
            if (!holds(now, 0, change.bytes, change.length, 1)) {
                changedSince = 1;
                break;
            }
            {
                PlanStep* step = undoStep(plan, StepKind::Delete, change, kRemove);
                step->size = static_cast<int64_t>(now.length);
                step->hash = nowHash;
                step->need.error = foresight_delete(&plan->space, &now.status);
            }
            break;
        case JournalKind::Appended: {
            const size_t old = static_cast<size_t>(change.size);
            const int32_t oldBytes = S_ISREG(now.status.st_mode) && now.bytes != nullptr &&
                                     now.length >= old && hashOf(now.bytes, old) == change.hash;
            if (oldBytes && now.length == old) break;
            if (!oldBytes || now.length - old > change.length ||
                memcmp(now.bytes + old, change.bytes, now.length - old) != 0) {
                changedSince = 1;
                break;
            }
            PlanStep* step = undoStep(plan, StepKind::Truncate, change, kTakeOff);
            step->size = static_cast<int64_t>(now.length);
            step->hash = nowHash;
            step->keep = change.size;
            step->need.error = foresight_append(&plan->space, path, 0).error;
            break;
        }
        case JournalKind::Deleted:
        case JournalKind::Unlinked: {
            const int32_t link = change.kind == JournalKind::Unlinked;
            if (now.exists && !link && now.length < change.length &&
                holds(now, 0, change.bytes, change.length, 1)) {
                // A beginning of the file: an undo stopped while writing it
                // back (created, not yet filled). Its rest is appended.
                PlanStep* step = undoStep(plan, StepKind::Append, change, kRestore);
                step->length = change.length - now.length;
                step->bytes = z_str_sub(change.bytes, static_cast<int32_t>(now.length),
                                        static_cast<int32_t>(change.length));
                step->size = static_cast<int64_t>(now.length);
                step->hash = nowHash;
                step->need = foresight_append(&plan->space, path, step->length);
                break;
            }
            if (now.exists) {
                changedSince = !holds(now, link, change.bytes, change.length, 0);
                break;
            }
            PlanStep* step =
                undoStep(plan, link ? StepKind::CreateLink : StepKind::Create, change, kRestore);
            step->bytes = static_cast<char*>(z_mem_alloc(change.length + 1));
            if (change.length > 0) memcpy(step->bytes, change.bytes, change.length);
            step->bytes[change.length] = '\0';
            step->length = change.length;
            step->need = foresight_create(&plan->space, link ? 0 : change.length);
            break;
        }
    }
    if (changedSince)
        plan_addLine(plan, LineKind::Error, kChangedSince, "Can't undo %s", change.name);
    free(now.bytes);
    free(path);
    return 1;
}

}  // namespace

Plan* task_planUndo(const Task* task, const Location*, const Report* report) {
    Plan* plan = plan_make(task);
    plan->journaled = 0;
    report_line(report, LineKind::Progress, "%s", "Reading the undo journal");
    Identities identities = identities_make();
    plan->gameFolder = task_gameFolder(report, &identities);
    identities_free(&identities);
    if (plan->gameFolder == nullptr) return plan;
    int32_t unreadable = 0;
    Journal* journal = task_latestJournal(plan, &unreadable);
    if (unreadable) return plan;
    if (journal == nullptr) {
        plan_addLine(plan, LineKind::Normal, nullptr, "%s", "Nothing to undo");
        return plan;
    }
    const Task* run = task_named(journal->word);
    report_line(report, LineKind::Progress, "Taking back: %s (%d changes)",
                run != nullptr ? run->label : journal->word, journal->count);
    plan->space = foresight_space(plan->gameFolder);
    int32_t allRead = 1;
    for (int32_t i = 0; i < journal->count; i++) allRead &= takeBack(plan, journal->entries[i]);
    // A change whose file cannot be read is not taken back: the journal
    // stays, for undo to be run again.
    if (allRead) plan->undoneJournal = z_str_dup(journal->path);
    journal_free(journal);
    return plan;
}
