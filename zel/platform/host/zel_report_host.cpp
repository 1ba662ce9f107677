// The start report on a PC: nothing to write, as everything the device's
// report tells shows on a PC by itself (and its tests write it with
// harmless paths).
#include "zel_platform.h"

void z__platform_reportStart(const char*) {}
