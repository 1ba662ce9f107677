// The undo journals in the SD card's undo folder (card.h): before a real
// run changes the card, what it is about to do is written to one file
// there and synced, and only then the first change is made; undo takes a
// run back from its journal alone, whatever point the run reached. The
// undo folder must be a real folder on the card's own file system, and only
// one real run or undo works on a card at a time (a lock the kernel drops
// when the process ends). Runs are numbered in one sequence for every task;
// the newest journals that can still be undone are kept, older ones and
// undone ones pruned; a run that changed nothing keeps none. Every file of
// the undo folder is reached through the folder's own descriptor, never
// through a link.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foresight.h"
#include "journal_format.h"
#include "plan.h"

// How many journals of runs that can still be undone the folder keeps at
// least (undone ones go first when it holds more).
constexpr int32_t JOURNAL_KEPT = 12;

// Causes beyond the errno values (report them with journal_cause): no run
// number is left above the newest (they are never wrapped), and a plan with
// more changes than one journal may hold.
constexpr int32_t JOURNAL_NO_NUMBER = -2;
constexpr int32_t JOURNAL_TOO_MANY = -3;
// The cause of a journal error: the system's text, or one of the above.
const char* journal_cause(int32_t error);

// Why the undo folder cannot be used (it is a symbolic link, no folder, or
// a folder on another file system than the card's root), or null when it is
// a real folder on the card or not there yet.
const char* journal_folderProblem();

// Takes the card's lock for a real run or undo, without waiting: 0 with the
// lock's descriptor in `fd` (-1 where the card's file system has no locks),
// or EWOULDBLOCK when another run or undo holds it.
int32_t journal_lockCard(int* fd);
// Drops the card's lock.
void journal_unlockCard(int fd);

// Writes the plan's changes to a new journal and syncs it (the file, then
// its folder): 0, or the error that stopped it (nothing of the journal is
// left then, and no change may be made). A deleted file's bytes are read
// from the game folder (`gameFd`); a step whose file is no longer as the
// plan read it gets no record, and its `journalError`. The journal's name
// goes to the plan's `kept`, its number to `runNumber`.
int32_t journal_write(Plan* plan, int gameFd);
// The error writing the plan's journal is foreseen to meet (0 for none):
// the undo folder (or the card's root, where it is still to be made) must
// be writable and the card must have room; the room is taken from `space`
// when the journal goes to the same file system.
int32_t journal_foresee(const Plan* plan, Space* space);
// Removes the plan's journal: its run changed nothing.
void journal_discard(const Plan* plan);
// Keeps the newest JOURNAL_KEPT journals that can still be undone and
// removes older ones, undone ones first, and any journal left half-written
// by a run that was stopped.
void journal_prune();
// Journals on (the default) or off: only the tasks' benchmark turns them
// off, to show what they cost.
void journal_setEnabled(int32_t enabled);
// 1 while journals are written.
int32_t journal_enabled();

// A journal file of the undo folder: its name, run number, and whether its
// run was undone.
struct JournalFile {
    char* name;
    int64_t number;
    int32_t undone;
};

// The undo folder's journals, oldest first (none when there is no folder),
// or null with the errno that kept the folder from being read in `error`.
JournalFile* journal_list(int32_t* count, int32_t* error);
// Releases a listing.
void journal_freeList(JournalFile* files, int32_t count);
// Reads and checks the named journal of the undo folder (journal_read): a
// new Journal, or null with `damage` or `error` set.
Journal* journal_open(const char* name, const char** damage, int32_t* error);
// The named journal opened for reading its records' bytes, or -1 (errno).
int journal_openBytes(const char* name);
// Marks the named journal undone (".undone" for ".journal") and syncs the
// folder: 0, or the errno that kept it from being marked.
int32_t journal_markUndone(const char* name);
// The errno marking a journal undone is foreseen to meet, 0 for none.
int32_t journal_foreseeMark();
// The path of a journal of the undo folder as the device names it, a new
// string (for the lines that name it).
char* journal_devicePath(const char* name);

// A real run's keeping (plan.h): its journal written and synced before the
// first change, a run that changed nothing left without one, and older
// journals pruned after; the journal's name is the plan's `kept`.
const PlanKeeping* journal_keeping();
