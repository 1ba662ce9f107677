// STUB: Sheets, sprites, the sprite registry and the blitters.
#include "zel_pack_blit.h"

void z__blit_set() {}
void z__blit_free() {}
