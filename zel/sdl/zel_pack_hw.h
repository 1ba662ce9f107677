// Device hardware start-up: loads the target's kernel module when the
// working folder holds it, and unloads it again at shut-down.
#pragma once
#include <cstdint>

// Start hook: with the module's file present (the Wiz's "./mmuhack.ko"),
// unloads any old copy, loads the module and notes whether its device node
// opens.
void z__hw_set();
// Stop hook: unloads the module when the start hook loaded it.
void z__hw_free();

// Runs one shell command.
using HwRunner = void (*)(const char* command);
// Returns 1 when the device node at path opens, else 0.
using HwProbe = int32_t (*)(const char* path);
// Test seam: replaces the shell-command runner and the device-node probe
// (null restores the platform's own).
void z_hw_setPlatform(HwRunner runner, HwProbe probe);
