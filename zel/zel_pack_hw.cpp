// Hardware start-up: loads the GP2X Wiz mmuhack kernel module when the
// program's folder holds it and unloads it at shut-down. The shell commands
// and the device-node probe go through the platform layer, or through the
// replacements a test installs.
#include "zel_pack_hw.h"

#include "zel_pack_file.h"
#include "zel_platform.h"

namespace {

constexpr const char* z__moduleFile = "./mmuhack.ko";
constexpr const char* z__deviceNode = "/dev/mmuhack";
constexpr const char* z__unloadCommand = "/sbin/rmmod mmuhack";
constexpr const char* z__loadCommand = "/sbin/insmod mmuhack.ko";

HwRunner z__run = z__platform_run;
HwProbe z__probe = z__platform_probe;

// 1 while the module is loaded and its device node opened: only then does
// shut-down unload it.
int32_t mmuHackOn = 0;

}  // namespace

void z_hw_setPlatform(HwRunner runner, HwProbe probe) {
    z__run = runner != nullptr ? runner : z__platform_run;
    z__probe = probe != nullptr ? probe : z__platform_probe;
}

// A copy left loaded by an earlier run is removed first; neither command's
// outcome matters, only whether the device node opens afterwards.
void z__hw_set() {
    if (!z_file_exists(z__moduleFile)) return;
    z__run(z__unloadCommand);
    z__run(z__loadCommand);
    mmuHackOn = z__probe(z__deviceNode) ? 1 : 0;
}

void z__hw_free() {
    if (!mmuHackOn) return;
    z__run(z__unloadCommand);
    mmuHackOn = 0;
}
