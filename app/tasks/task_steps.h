// Steps the three tasks share: their closing lines, and the run of the
// icon and delete tasks over every INI file of the game folder.
#pragma once
#include <cstdint>

#include "report.h"
#include "zel_pack_file.h"

// Handles one INI file of the game folder; returns 1 when it counts.
using IniFileHandler = int32_t (*)(const FilePath* file, int32_t dryRun, const Report* report);

// "Done!" and the closing count line (a format taking the count).
void task_finish(const Report* report, const char* summaryFormat, int32_t count);
// Reads the game folder's INI files and hands each, in listing order, to
// the handler, between the opening lines and the closing ones; returns the
// count.
int32_t task_overIniFiles(IniFileHandler handle, int32_t dryRun, const Report* report,
                          const char* summaryFormat);
