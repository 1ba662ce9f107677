// STUB: Clock.
#include "zel_pack_time.h"

void z__time_set() {}
void z__time_free() {}
