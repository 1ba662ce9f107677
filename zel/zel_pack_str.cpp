// STUB: String helpers.
#include "zel_pack_str.h"

