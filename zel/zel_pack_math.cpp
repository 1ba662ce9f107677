// STUB: Sine and cosine tables, random seed.
#include "zel_pack_math.h"

void z__math_set() {}
