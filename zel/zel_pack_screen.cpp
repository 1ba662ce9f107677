// STUB: Screen: the drawing target (SDL-free side).
#include "zel_pack_screen.h"

