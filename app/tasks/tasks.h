// The three tasks on the launcher INI files. Each reports its lines through
// the given Report, from its first progress line to its closing count, and
// returns that count; with the safety switch on (`dryRun` 1) it only
// reports what it would do and changes nothing. None of them draws, waits
// for a key or chooses what comes next: that is the front end's business.
#pragma once
#include <cstdint>

#include "ini_format.h"
#include "report.h"

// Make INI files: writes an INI file for every program under the location
// that no INI file points to. Returns the files written (or that would be).
int32_t task_make(const Location* location, int32_t dryRun, const Report* report);
// Find missing icons: appends an icon line to every INI file whose icon is
// missing, when an image lies next to its program. Returns the icons found.
int32_t task_icons(int32_t dryRun, const Report* report);
// Delete unused INI files: deletes every INI file that names no existing
// program. Returns the files deleted (or that would be).
int32_t task_delete(int32_t dryRun, const Report* report);
