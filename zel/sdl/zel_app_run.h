// Start-up and shut-down of the framework's modules in their one fixed
// order, with the progress log of every step, and the hand-off to the
// firmware menu at the end of a run. The program's main and every rig that
// boots the framework go through these.
#pragma once
#include <cstdint>

#include "zel_app_failure.h"

// Starts the modules not started yet, in the fixed order conf, sdl, hw,
// time, screen, blit, fps, input, sound, math, fix, font, mem, up to and
// including the one named lastModule (null: all 13), logging "Setting x"
// and "x set" around each. Returns 1; 0 for an unknown name (then nothing
// starts) or for a step that fails (then its "x set" line is left out,
// everything started before it is stopped, and z_app_getFailure says why).
// The call that starts the last module, or whose step fails, first has the
// platform write its start report (on the device, z_app_logName in the
// program's folder; nothing on a PC).
int32_t z_app_start(const char* lastModule);

// Writes a start report: the cause of a failed start, or null.
using StartReporter = void (*)(const char* failure);
// Test seam: replaces the platform's start report (null restores it).
void z_app_setReporter(StartReporter reporter);

// Stops the modules z_app_start started, in the fixed order mem, sound,
// input, font, screen, blit, time, hw, sdl (conf, fps, math and fix keep
// nothing), logging "Freeing x" and "x freed" around each; afterwards none
// counts as started, so a second call does nothing.
void z_app_stop();

// The file name of the device's start report: the title setting in lower
// case, slashes made "_", and ".log" ("Kestrom": "kestrom.log"; an empty
// title: "zel.log").
const char* z_app_logName();

// Logs "Calling gp2xmenu", flushes standard output, puts back what the
// platform changed in the process (the environment and signals the program
// was started with) and replaces the process with the firmware menu,
// started in its own folder; returns only when the change of folder or the
// exec fails.
void z_app_handOff();
