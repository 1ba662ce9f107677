// Hardware hooks on a PC: there is no kernel module to load, so no command
// ever runs and no device node is ever opened; the probe always fails, which
// leaves the hardware module with nothing to unload. The kernel module and
// the firmware menu are the Wiz's, so the tests see the device's commands
// and hand-off.
#include "wiz/zel_wiz_facts.h"
#include "zel_platform.h"

void z__platform_run(const char*) {}

int32_t z__platform_probe(const char*) { return 0; }

const KernelModule& z__platform_kernelModule() { return z__wiz_mmuHack; }

const FirmwareMenu& z__platform_firmwareMenu() { return z__wiz_firmwareMenu; }
