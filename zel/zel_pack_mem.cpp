// STUB: Run-length codec, allocation tracker, checked allocation.
#include "zel_pack_mem.h"

void z__mem_set() {}
void z__mem_free() {}
