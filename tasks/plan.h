// A task's decisions, made before anything on the card changes: every line
// it reports and every change it makes, in order. A dry run shows the plan
// (each change with the outcome foreseen for it); a real run carries it
// out, so both report the same lines wherever the card stays as it was
// read; and a dry run's plan can be carried out later as it was shown
// (each change checked again first, a change that no longer holds skipped
// and reported). Every change is to one entry of the game folder, the only
// folder a task ever writes in.
#pragma once
#include <cstddef>
#include <cstdint>

#include "foresight.h"
#include "report.h"

// What a file's entry says of it beside its bytes, as a written-back file
// keeps it: its permission bits, owner and modification time.
struct FileMeta {
    uint32_t mode;  // the permission bits (07777 at most)
    uint32_t uid;
    uint32_t gid;
    int64_t mtimeSec;
    int64_t mtimeNsec;  // 0 to 999,999,999
};

// What one step of a plan does.
enum class StepKind : int32_t {
    Line,  // nothing on the card: a line only (a file kept, skipped or refused)
    Create,  // a new file of `bytes`, never over an existing entry
    CreateLink,  // a new symbolic link to `bytes`, never over an existing entry
    Append,  // `bytes` appended to a file still as it was read
    Truncate,  // a file still as it was read cut back to `keep` bytes
    Delete,  // a file still as it was read (or a link still leading where it
             // did) removed
};

// One step. Create and CreateLink need the name free; Append, Truncate and
// Delete need the entry as the plan read it: a regular file of `size` bytes
// hashing to `hash` (byte_set.h), or for Delete a link whose target is
// `bytes` (`link` 1). A Create's bytes are `bytes`, or, with `bytes` null,
// the `size` bytes hashing to `hash` at `from` in the journal an undo takes
// back.
struct PlanStep {
    StepKind kind;
    LineKind lineKind;  // Line: the line's kind
    char* done;  // the line when the change is made (Line: the line itself)
    char* preview;  // the change as a preview words it ("Would write ..."), or null
    char* reason;  // why the change is made ("/mnt/sd/game/x.gpe is gone"), or null
    char* failed;  // the line when it is not ("Can't write ...")
    const char* cause;  // Line: the cause of a failure line (a literal), or null
    char* name;  // the entry's name in the game folder
    char* bytes;  // Create: the file's bytes; Append: the line; link: target
    size_t length;
    int64_t size;  // Append, Truncate, Delete: the file's size as read; Create
                   // from a journal: its bytes
    uint64_t hash;  // and the hash of its bytes (Create from a journal: of those)
    int64_t keep;  // Truncate: the bytes kept
    int64_t from;  // Create from a journal: where its bytes lie there
    int32_t link;  // Delete: the entry is a symbolic link
    int32_t hasMeta;  // Create, Truncate: `meta` is given to the file
    FileMeta meta;  // Create: mode, owner and time; Truncate: the time
    Need need;  // what the change needs of the card (foresight.h)
    int32_t foreseen;  // the errno the real run is foreseen to meet, 0 for none
                       // (Line: the errno that is a failure line's cause)
    int32_t journalError;  // set when the journal was written: the change is
                           // not made, for this cause (the file changed)
};

// A task's plan: its steps, and what carrying them out needs.
struct Plan {
    const char* word;  // the task's word, named in the undo journal
    const char* summaryFormat;  // the closing count line, a format of one %d
    const char* previewFormat;  // the same as a preview words it, or null
    char* gameFolder;  // the game folder on this machine; null when not found
    Space space;  // the room of the game folder's card when it was read
    int32_t journaled;  // 1 (the default): a real run journals its changes first
    int32_t journalForeseen;  // the errno the journal (an undo: its marking) is foreseen to meet
    char* journalName;  // the journal a real run wrote, in the undo folder
    int64_t journalNumber;  // its run number; an undo's: the run it takes back
    char* undoneJournal;  // an undo's plan: the journal it takes back
    char** spentJournals;  // an undo's plan: newer journals with nothing left
    int32_t spentCount;  // to take back, marked undone first
    int32_t spentCapacity;
    PlanStep* steps;
    int32_t count;
    int32_t capacity;
};

struct Task;

// A new plan without steps for the task (its word and closing lines).
Plan* plan_make(const Task* task);
// Releases the plan and its steps.
void plan_free(Plan* plan);
// Adds a step of the kind, all else empty, and returns it to be filled.
PlanStep* plan_addStep(Plan* plan, StepKind kind);
// Adds a line step (kind, cause for a failure line or null, printf format).
void plan_addLine(Plan* plan, LineKind kind, const char* cause, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Adds a failure line whose cause is the errno `error`.
void plan_addFailure(Plan* plan, int32_t error, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// The steps that change the card.
int32_t plan_changes(const Plan* plan);
// Reports the plan as a dry run does: each change with its foreseen
// outcome (the journal's need taken from the card's room first, then each
// change's in order), "Done!" and the count of changes foreseen to work;
// worded as a preview where the report asks for it.
int32_t plan_show(Plan* plan, const Report* report);
// Carries the plan out as a real run: the undo journal first (journal.h;
// when it cannot be kept, no change is made and each is reported so), then
// each step with its line, the card's sync, "Done!" and the count of
// changes made; an undo's journal is marked undone when every change was
// made. Between two changes it asks the stop check, and stops there when
// told to, with a line saying how far it got.
int32_t plan_carryOut(Plan* plan, const Report* report);
// Asked before each change of a real run: nonzero stops the run there (a
// signal to stop came). Null, the default, never stops.
using StopCheck = int32_t (*)();
void plan_setStopCheck(StopCheck check);
// 1 when the last plan carried out was stopped by the stop check.
int32_t plan_stopped();
// Adds a journal an undo passes over (nothing left to take back) to be
// marked undone.
void plan_addSpentJournal(Plan* plan, const char* name);
// The path of an entry of the game folder on this machine, a new string.
char* plan_entryPath(const Plan* plan, const char* name);
