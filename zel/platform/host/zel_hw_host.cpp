// Hardware hooks on a PC: there is no kernel module to load, so no command
// ever runs and no device node is ever opened; the probe always fails, which
// leaves the hardware module with nothing to unload.
#include "zel_platform.h"

void z__platform_run(const char*) {}

int32_t z__platform_probe(const char*) { return 0; }
