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
    char* texts;  // the block holding the four above when plan_setTexts gave
                  // them (then they are not blocks of their own), or null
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

struct Plan;

// What a real run does around its changes so that they can be taken back:
// the undo journal written before the first change (journal.h), or an
// undo's marks on the runs it takes back (task_undo.cpp). The plan only
// calls these; null members do nothing.
struct PlanKeeping {
    // The errno the keeping is foreseen to meet (0 for none), its room taken
    // from `space`.
    int32_t (*foresee)(const Plan* plan, Space* space);
    // Before the first change, with the game folder's descriptor (or -1 and
    // the errno that kept it from opening): 0, or the errno that keeps every
    // change from being made.
    int32_t (*begin)(Plan* plan, int gameFd, int32_t gameError, const Report* report);
    // The failure line of a keeping that failed (or is foreseen to).
    void (*reportFailure)(const Plan* plan, const Report* report, int32_t error);
    // The cause of each change not made since the keeping failed.
    const char* unkeptCause;
    // After the changes and the card's sync, when `begin` succeeded: `made`
    // of the plan's `changes` made; `touched` when a failed one may have
    // changed the card.
    void (*end)(Plan* plan, const Report* report, int32_t made, int32_t changes, int32_t touched);
    // Copies a Create step's bytes, where it has none of its own, into `out`
    // from the file they lie in, opened once a run in `*source` (the plan
    // closes it): 0, an errno, or PLAN_SOURCE_CHANGED.
    int32_t (*copyBytes)(const Plan* plan, const PlanStep* step, int out, int* source);
    // Frees the keeping's state of the plan.
    void (*release)(Plan* plan);
};

// The outcome of a file no longer as the plan read it, and of a file that
// Create steps copy from whose bytes changed since the plan was made.
constexpr int32_t PLAN_CHANGED_SINCE = -1;
constexpr int32_t PLAN_SOURCE_CHANGED = -4;
// The cause a line gives for a file no longer as the plan read it.
inline constexpr char PLAN_CHANGED_SINCE_CAUSE[] = "changed since";

// A task's plan: its steps, and what carrying them out needs.
struct Plan {
    const char* word;  // the task's word, named in the undo journal
    const char* summaryFormat;  // the closing count line, a format of one %d
    const char* previewFormat;  // the same as a preview words it, or null
    char* gameFolder;  // the game folder on this machine; null when not found
    Space space;  // the room of the game folder's card when it was read
    const PlanKeeping* keeping;  // what a real run does around its changes, or null
    void* kept;  // the keeping's own state for this plan (its `release` frees it)
    int32_t keepingForeseen;  // the errno the keeping is foreseen to meet
    int64_t runNumber;  // the run's number (an undo's: the run it takes back),
                        // which its temporary files' names bear
    PlanStep* steps;
    int32_t count;
    int32_t capacity;
};

// A new plan without steps, with no keeping: the task's word (named in the
// undo journal), its closing count line and the same as a preview words it
// (null for none).
Plan* plan_make(const char* word, const char* summaryFormat, const char* previewFormat);
// Releases the plan and its steps.
void plan_free(Plan* plan);
// Adds a step of the kind, all else empty, and returns it to be filled.
PlanStep* plan_addStep(Plan* plan, StepKind kind);
// The most parts of one of a step's texts.
constexpr int32_t PLAN_TEXT_PARTS = 4;
// One of a step's texts: its parts written one after another, up to the
// first null; none at all (the first part null) for no text.
struct StepText {
    const char* parts[PLAN_TEXT_PARTS];
};
// A change's four texts (PlanStep's done, preview, reason and failed).
struct StepTexts {
    StepText done;
    StepText preview;
    StepText reason;
    StepText failed;
};
// Gives the step its four texts, written into one block the plan frees
// with the step (a change's lines cost one allocation, not four).
void plan_setTexts(PlanStep* step, const StepTexts& texts);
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
// Carries the plan out as a real run: the keeping's start first (when it
// fails, no change is made and each is reported so), then each step with
// its line, the card's sync, the keeping's end, "Done!" and the count of
// changes made. Between two changes it asks the stop check, and stops
// there when told to, with a line saying how far it got.
int32_t plan_carryOut(Plan* plan, const Report* report);
// Asked before each change of a real run: nonzero stops the run there (a
// signal to stop came). Null, the default, never stops.
using StopCheck = int32_t (*)();
void plan_setStopCheck(StopCheck check);
// 1 when the last plan carried out was stopped by the stop check.
int32_t plan_stopped();
// The path of an entry of the game folder on this machine, a new string.
char* plan_entryPath(const Plan* plan, const char* name);
