// The tasks on the launcher INI files, one table that every front end
// reads: the task menu, the task screens, kestrom-cli (its usage and help
// too), and through kestrom-cli's usage the tour and the end-to-end walk
// (the benchmark names the three tasks it times). A task first plans
// (plan.h): it reads the card, reporting its opening lines, and decides
// every change and line; with the safety switch on (`dryRun` 1) the plan is
// only shown, otherwise it is carried out. None of them draws, waits for a
// key or chooses what comes next: that is the front end's business.
//
// Adding a task takes eleven files: its row in TASKS (tasks.cpp); its
// planner, in a file of its own (task_<word>.cpp), declared below with the
// others and named in CMakeLists.txt's kestrom_tasks sources; its word in
// kestrom-cli's man page and bash completion (packaging/, which the
// release.docs test holds against the usage); its item in kestrom(1), the
// Wiz's README.txt and the README; and the two tests that pin the usage's
// text and the menu's Exit item by hand (tests/cli/test_cli.cpp,
// tests/app/test_front.cpp). The wrappers below the planners (task_make
// ...) are the tests' and need no new one.
#pragma once
#include <cstdint>

#include "ini_format.h"
#include "plan.h"
#include "report.h"

struct Task;

// A task's planner: the plan for the task (the location, for a task that
// takes one), its opening lines reported on the way.
using Planner = Plan* (*)(const Task* task, const Location* location, const Report* report);

// One task: how the command line names it, its item in the task menu,
// whether it takes a location (the location menu, "make sd"), whether it
// changes the card (a task that only reads has no dry run and nothing to
// make), its closing count line (a format of one %d) and the same as a
// dry run's preview words it, its help text for the command line, and its
// planner.
struct Task {
    const char* word;
    const char* label;
    int32_t takesLocation;
    int32_t changesCard;
    const char* summary;  // null: no closing count
    const char* preview;  // null: the summary serves
    const char* help;  // one sentence, wrapped by the front end
    Planner plan;
};

// The tasks, in the task menu's order.
extern const Task TASKS[];
// How many tasks there are.
extern const int32_t TASK_COUNT;

// The task of that word, or null.
const Task* task_named(const char* word);
// A new plan for the task (its word and closing lines) whose real run keeps
// the undo journal (journal_keeping); a planner fills it.
Plan* task_newPlan(const Task* task);
// How a run ended, beyond the count its summary gives.
enum class RunEnd : int32_t {
    Ran,  // planned, then shown or carried out
    Busy,  // another real run or undo was working on the card: nothing was read
    Stopped,  // a real run stopped by the stop check (plan.h) before its end
};

// A real run's hold on the card: the card's lock (journal.h), taken before
// the run reads the card and kept until its changes are made.
struct CardHold {
    int fd;
};

// Begins a run of a task that changes the card: for a real one the card's
// lock is taken, and the undo folder is checked to be usable (a real folder
// on the card, or not there yet); a task that only reads the card needs
// neither. 1 to go on; 0 after the one line that says why not, with `busy`
// 1 when another real run or undo holds the card.
int32_t task_begin(const Task* task, const Report* report, int32_t dryRun, CardHold* hold,
                   int32_t* busy);
// Ends what task_begin began: the card's lock is dropped.
void task_end(CardHold* hold);
// Runs a task: begun (task_begin), its plan, then shown (dry run) or
// carried out; returns the count its summary line gives, and in `end` (when
// given) how it ended. The location matters only to a task that takes one.
int32_t task_run(const Task* task, const Location* location, int32_t dryRun, const Report* report,
                 RunEnd* end = nullptr);

// The planners.
// Make INI files: an INI file for every program under the location that no
// INI file points to.
Plan* task_planMake(const Task* task, const Location* location, const Report* report);
// Find missing icons: an icon line for every INI file whose icon is
// missing, when an image lies next to its program.
Plan* task_planIcons(const Task* task, const Location* location, const Report* report);
// Delete unused INI files: every INI file that names no existing program.
Plan* task_planDelete(const Task* task, const Location* location, const Report* report);
// Undo last run: every change of the newest run not undone yet taken back.
Plan* task_planUndo(const Task* task, const Location* location, const Report* report);
// Card status: lines only, what the card holds and what the tasks would find.
Plan* task_planStatus(const Task* task, const Location* location, const Report* report);

// Shorthands the tests run the tasks by (task_run on the task's row).
// Make INI files in the location; returns the files written (or that would
// be).
int32_t task_make(const Location* location, int32_t dryRun, const Report* report);
// Find missing icons; returns the icons found.
int32_t task_icons(int32_t dryRun, const Report* report);
// Delete unused INI files; returns the files deleted (or that would be).
int32_t task_delete(int32_t dryRun, const Report* report);
// Undo last run; returns the changes taken back (or that would be).
int32_t task_undo(int32_t dryRun, const Report* report);
