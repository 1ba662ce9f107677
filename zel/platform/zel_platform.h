// The platform layer: what differs between the GP2X Wiz and a PC. Each
// platform has one small file per module under platform/<name>/, and CMake
// picks the folder; the modules call only these functions.
#pragma once
#include <cstdint>

#include "zel_pack_list.h"

// Clock: a free-running unsigned 32-bit microsecond count.
void z__platform_timeOpen();
uint32_t z__platform_timeMicros();
void z__platform_timeClose();

// Screen: the frame-buffer request of the tearing fix.
void z__platform_tearFix();

// Hardware: run a shell command; 1 when the device node opens.
void z__platform_run(const char* command);
int32_t z__platform_probe(const char* path);

// Input: registers the platform's extra buttons after the device's 18.
void z__platform_registerKeys(List* registry);
