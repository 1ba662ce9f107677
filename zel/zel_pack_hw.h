// Device hardware start-up: loads the mmuhack kernel module when the
// program's folder holds it, and unloads it again at shut-down.
#pragma once
#include <cstdint>

void z__hw_set();
void z__hw_free();

// Test seam: replaces the shell-command runner and the device-node probe
// (null restores the platform's own). The probe returns 1 when the node opens.
using HwRunner = void (*)(const char* command);
using HwProbe = int32_t (*)(const char* path);
void z_hw_setPlatform(HwRunner runner, HwProbe probe);
