// STUB: Fixed-point trigonometry tables.
#include "zel_pack_fix.h"

void z__fix_set() {}
