// STUB: Screen fades.
#include "zel_pack_fade.h"

