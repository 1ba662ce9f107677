// Steps the tasks share: finding the game folder on the card, the lines of
// folders that cannot be read, and the plans of the icon and delete tasks
// over every INI file of the game folder. They know no task table: a task
// hands them its plan.
#pragma once
#include <cstdint>

#include "identity.h"
#include "plan.h"
#include "report.h"
#include "zel_pack_file.h"

// What a planner of one INI file knows: the plan it adds to, the report for
// slow steps, the game folder on the card (its identity and letter-case
// rule), the identities of this run and the planner's own context.
struct IniRun {
    Plan* plan;
    const Report* report;
    const char* gameFolder;
    const char* gameIdentity;
    int32_t anyCase;
    Identities* identities;
    void* context;
};

// Plans what one INI file of the game folder needs.
using IniFilePlanner = void (*)(IniRun* run, const FilePath* file);

// A folder on this machine for a folder of the device, or null after an
// error line saying why it cannot be used: "Can't <verb> <folder>: --sd
// not given" when its card was not given, "Can't find <folder>" when it
// does not exist or is no folder. A new string.
char* task_folder(const Report* report, const char* devicePath, const char* verb);
// The game folder's place on this machine (links followed as the device
// follows them, identity.h), or null after the error line.
char* task_gameFolder(const Report* report, Identities* identities);
// The failure line of a game folder that cannot be listed ("Can't read
// /mnt/sd/game" with the errno's text).
void task_cannotRead(const Report* report, int32_t error);
// The failure line of an undo folder that cannot be listed ("Can't read
// the undo journal in /mnt/sd/kestrom-undo" with the errno's text), in the
// plan.
void task_cannotReadJournals(Plan* plan, int32_t error);
// Fills the task's new plan over the game folder's INI files: the opening
// lines ("Reading INI files", "Found %d INI files"), then each file, in
// listing order, handed to the planner. Returns the plan.
Plan* task_planOverIniFiles(IniFilePlanner planner, void* context, Plan* plan,
                            const Report* report);
