// The undo journal: before a real run changes the card, what it is about to
// do is written to one file in the SD card's undo folder (card.h) and
// synced, and only then the first change is made; undo takes a run back
// from its journal alone, whatever point the run reached. A journal holds
// the name and bytes of each INI file the run will write, the size, hash
// and line of each file it will append to, and the bytes (or a link's
// target) of each file it will delete. The newest journals are kept, older
// ones pruned; an undone run's journal is marked so.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foresight.h"
#include "plan.h"

// How many journals the undo folder keeps: the newest runs, undone or not.
constexpr int32_t JOURNAL_KEPT = 12;

// Writes the plan's changes to a new journal and syncs it: 0, or the errno
// that stopped it (nothing of the journal is left then, and no change may
// be made).
int32_t journal_write(const Plan* plan);
// The errno writing the plan's journal is foreseen to meet (0 for none):
// the undo folder (or the card's root, where it is still to be made) must
// be writable and the card must have room; the room is taken from `space`
// when the journal goes to the same file system.
int32_t journal_foresee(const Plan* plan, Space* space);
// Keeps the newest JOURNAL_KEPT journals and removes older ones.
void journal_prune();
// Journals on (the default) or off: only the tasks' benchmark turns them
// off, to show what they cost.
void journal_setEnabled(int32_t enabled);
// 1 while journals are written.
int32_t journal_enabled();

// One change a journal holds, as undo needs it.
enum class JournalKind : int32_t {
    Created,  // a new file `bytes` named `name`
    Appended,  // `bytes` appended to a file of `size` bytes hashing to `hash`
    Deleted,  // a file of `bytes` removed
    Unlinked,  // a symbolic link to `bytes` removed
};

struct JournalEntry {
    JournalKind kind;
    char* name;
    char* bytes;
    size_t length;
    int64_t size;
    uint64_t hash;
};

// A journal read back: its file, the run's task word and its changes.
struct Journal {
    char* path;
    char* word;
    JournalEntry* entries;
    int32_t count;
};

// The newest complete journal whose run is not undone yet, or null. A
// journal cut short (its run was stopped while writing it, before any
// change) is passed over. `error` receives the errno that kept the undo
// folder or a journal from being read (null is then no answer), else 0.
Journal* journal_latest(int32_t* error);
// Releases a journal read back.
void journal_free(Journal* journal);
// Marks the journal at `path` undone, so the next undo takes the run before.
void journal_markUndone(const char* path);
