// The task table and running a task from it: the card held for a real run,
// the undo folder checked first. Owns the table.
#include "tasks.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "card.h"
#include "journal.h"

// Holds the task table and runs a task from its row. task_run calls task_begin, lets the row's
// planner build a plan, shows it or carries it out, and finishes with task_end. For a real run of
// a task that changes the card, the lock is requested before the planner reads anything and
// dropped after the plan is freed. Rows are filled by position, so their values must keep the
// order of Task's fields.
const Task TASKS[] = {
    {"make", "Make INI files", 1, 1, "Wrote %d INI files", "Would write %d INI files",
     "writes an INI file for every .gpe program that has none, searching the game folder "
     "(game, the default), the entire SD card (sd) or the internal memory (nand)",
     task_planMake},
    {"icons", "Find missing icons", 0, 1, "Found %d icons", "Would add %d icons",
     "appends an icon line to every INI file whose icon is missing, using a .png found next "
     "to its program",
     task_planIcons},
    {"delete", "Delete unused INI files", 0, 1, "Deleted %d useless INI files",
     "Would delete %d useless INI files", "deletes every INI file whose program is gone",
     task_planDelete},
    {"undo", "Undo last run", 0, 1, "Undid %d changes", "Would undo %d changes",
     "takes back the last real run not taken back yet (each one keeps a journal on the SD "
     "card), keeping every file changed since",
     task_planUndo},
    {"status", "Card status", 0, 0, nullptr, nullptr,
     "tells what the card holds and changes nothing: its programs, its INI files (how many "
     "name a program that is gone, how many lack a usable icon), the programs without an INI "
     "file in the game folder, and the run undo would take back",
     task_planStatus},
};
// Counted from the table itself, so a new row is included without a change here; the five rows
// above give 5.
const int32_t TASK_COUNT = sizeof TASKS / sizeof TASKS[0];

// The match is exact, letter case included: "undo" finds its row, "Undo" gives null.
const Task* task_named(const char* word) {
    for (int32_t i = 0; i < TASK_COUNT; i++)
        if (strcmp(TASKS[i].word, word) == 0) return &TASKS[i];
    return nullptr;
}

// The journal's keeping is only the starting value; task_planUndo puts its own in its place.
Plan* task_newPlan(const Task* task) {
    Plan* plan = plan_make(task->word, task->summary, task->preview);
    plan->keeping = journal_keeping();
    return plan;
}

int32_t task_begin(const Task* task, const Report* report, int32_t dryRun, CardHold* hold,
                   int32_t* busy) {
    // Set before any return, so the hold has a defined value even when no lock is taken.
    hold->fd = -1;
    *busy = 0;
    if (!task->changesCard) return 1;
    // A dry run skips the lock. Only EWOULDBLOCK, the lock being held elsewhere, ends the run
    // here.
    if (!dryRun && journal_lockCard(&hold->fd) == EWOULDBLOCK) {
        *busy = 1;
        char* shown = card_shownPath(CARD_SD);
        report_failure(report, nullptr, "Can't start: another run or undo is working on %s", shown);
        free(shown);
        return 0;
    }
    // Dry runs are checked too, so a preview stops at the same folder problem as a real run. With
    // the journal off, the folder is not looked at.
    const char* problem = journal_enabled() ? journal_folderProblem() : nullptr;
    if (problem == nullptr) return 1;
    char* shown = card_shownPath(CARD_UNDO);
    report_failure(report, problem, "Can't use the undo folder %s", shown);
    free(shown);
    // The lock may already be held here, and task_run does not call task_end after a 0, so it is
    // dropped now.
    task_end(hold);
    return 0;
}

// Also reached with -1, after a dry run or a task that only reads.
void task_end(CardHold* hold) {
    journal_unlockCard(hold->fd);
    hold->fd = -1;
}

int32_t task_run(const Task* task, const Location* location, int32_t dryRun, const Report* report,
                 RunEnd* end) {
    CardHold hold;
    int32_t busy = 0, count = 0;
    RunEnd how = RunEnd::Ran;
    if (!task_begin(task, report, dryRun, &hold, &busy)) {
        // An unusable undo folder ends as Ran with a count of 0; only a held card gives Busy.
        how = busy ? RunEnd::Busy : RunEnd::Ran;
    } else {
        Plan* plan = task->plan(task, location, report);
        count = dryRun ? plan_show(plan, report) : plan_carryOut(plan, report);
        // The stop check is asked only after a real run, so a preview ends as Ran.
        if (!dryRun && plan_stopped()) how = RunEnd::Stopped;
        plan_free(plan);
        task_end(&hold);
    }
    if (end != nullptr) *end = how;
    return count;
}

// The word must stay in TASKS, since task_run uses the row without a null check.
int32_t task_make(const Location* location, int32_t dryRun, const Report* report) {
    return task_run(task_named("make"), location, dryRun, report);
}

int32_t task_icons(int32_t dryRun, const Report* report) {
    return task_run(task_named("icons"), nullptr, dryRun, report);
}

int32_t task_delete(int32_t dryRun, const Report* report) {
    return task_run(task_named("delete"), nullptr, dryRun, report);
}

int32_t task_undo(int32_t dryRun, const Report* report) {
    return task_run(task_named("undo"), nullptr, dryRun, report);
}
