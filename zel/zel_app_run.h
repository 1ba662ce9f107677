// Start-up and shut-down of the framework's modules in their one fixed
// order, with the progress log of every step, and the hand-off to the
// firmware menu at the end of a run. The program's main and every rig that
// boots the framework go through these.
#pragma once
#include <cstdint>

// Starts the modules not started yet, in the fixed order conf, sdl, hw,
// time, screen, blit, fps, input, sound, math, fix, font, mem, up to and
// including the one named lastModule (null: all 13), logging "Setting x"
// and "x set" around each. Returns 1; 0 for an unknown name (then nothing
// starts) or for a step that fails (then everything started is stopped).
int32_t z_app_start(const char* lastModule);

// Stops the modules z_app_start started, in the fixed order mem, sound,
// input, font, screen, blit, time, hw, sdl (conf, fps, math and fix keep
// nothing), logging "Freeing x" and "x freed" around each; afterwards none
// counts as started, so a second call does nothing.
void z_app_stop();

// Logs "Calling gp2xmenu", flushes standard output and replaces the process
// with the firmware menu, started in its own folder; returns only when the
// change of folder or the exec fails.
void z_app_handOff();
