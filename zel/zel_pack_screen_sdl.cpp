// STUB: Screen: video surface and presentation.
#include "zel_pack_screen.h"

void z__screen_set() {}
void z__screen_free() {}
