// Hardware hooks on a PC: there is no kernel module to load, so no command
// ever runs and no device node is ever opened; the probe always fails, which
// leaves the hardware module with nothing to unload. The kernel module and
// the firmware menu are the target's (zel_target.h), so the tests see the
// device's commands and hand-off.
#include "zel_platform.h"

void z__platform_run(const char*) {}

int32_t z__platform_probe(const char*) { return 0; }
