// Hardware start-up: loads the target's kernel module when the working
// folder holds it (the program's own when the firmware starts it) and
// unloads it at shut-down. The module's file, node and commands are the
// target's facts (zel_target.h); the shell commands and the device-node
// probe go through the platform layer, or through the replacements a test
// installs.
#include "zel_pack_hw.h"

#include "zel_pack_file.h"
#include "zel_platform.h"
#include "zel_target.h"

namespace {

HwRunner commandRunner = z__platform_run;
HwProbe nodeProbe = z__platform_probe;

// 1 while the module is loaded and its device node opened: only then does
// shut-down unload it.
int32_t moduleOn = 0;

}  // namespace

void z_hw_setPlatform(HwRunner runner, HwProbe probe) {
    commandRunner = runner != nullptr ? runner : z__platform_run;
    nodeProbe = probe != nullptr ? probe : z__platform_probe;
}

// A copy left loaded by an earlier run is removed first; neither command's
// outcome matters, only whether the device node opens afterwards.
void z__hw_set() {
    const KernelModule& hack = z__target_kernelModule;
    if (!z_file_exists(hack.moduleFile)) return;
    commandRunner(hack.unloadCommand);
    commandRunner(hack.loadCommand);
    moduleOn = nodeProbe(hack.deviceNode) ? 1 : 0;
}

void z__hw_free() {
    if (!moduleOn) return;
    commandRunner(z__target_kernelModule.unloadCommand);
    moduleOn = 0;
}
