// STUB: Bitmap fonts.
#include "zel_pack_font.h"

void z__font_set() {}
void z__font_free() {}
