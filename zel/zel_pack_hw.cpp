// STUB: Hardware start-up.
#include "zel_pack_hw.h"

void z__hw_set() {}
void z__hw_free() {}
