// Steps the three tasks share: finding the game folder on the card, their
// closing lines, making a real run's changes durable, and the run of the
// icon and delete tasks over every INI file of the game folder.
#pragma once
#include <cstdint>

#include "report.h"
#include "zel_pack_file.h"

// What a handler of one INI file knows: the task's settings and the game
// folder on the card.
struct IniRun {
    int32_t dryRun;
    const Report* report;
    const char* gameFolder;
};

// Handles one INI file of the game folder; returns 1 when it counts.
using IniFileHandler = int32_t (*)(const IniRun* run, const FilePath* file);

// A folder on this machine for a folder of the device, or null after an
// error line saying why it cannot be used (its card was not given, it does
// not exist or is no folder). `unseen` is the reason shown when its card
// was not given. A new string.
char* task_folder(const Report* report, const char* devicePath, const char* unseen);
// Makes a real run's changes to the game folder durable (the card's file
// system synced), so that a card pulled out after "Done!" holds them; an
// error line when that fails.
void task_sync(const Report* report, const char* gameFolder);
// "Done!" and the closing count line (a format taking the count).
void task_finish(const Report* report, const char* summaryFormat, int32_t count);
// Reads the game folder's INI files and hands each, in listing order, to
// the handler, between the opening lines and the closing ones; returns the
// count.
int32_t task_overIniFiles(IniFileHandler handle, int32_t dryRun, const Report* report,
                          const char* summaryFormat);

// The call that syncs a file system, given a descriptor of a folder on it
// (syncfs); tests replace it, null restores it.
using SyncCall = int (*)(int fd);
void task_setSync(SyncCall sync);
