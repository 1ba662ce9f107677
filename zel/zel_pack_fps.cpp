// STUB: Frame pacing.
#include "zel_pack_fps.h"

void z__fps_set() {}
