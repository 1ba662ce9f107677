// The safety switch and SELECT, which flips it. Owns the switch.
#include "safety.h"

#include "assets.h"

int32_t dryRun = 1;

int32_t ini_dryRun() { return dryRun; }

void ini_toggleDryRun() {
    if (z_input_getUnpress(controls[CONTROL_SELECT])) dryRun = !dryRun;
}
