// STUB: SDL start-up.
#include "zel_pack_sdl.h"

void z__sdl_set() {}
void z__sdl_free() {}
