// STUB: Drawing primitives.
#include "zel_pack_draw.h"

