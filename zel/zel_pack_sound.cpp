// STUB: Sound.
#include "zel_pack_sound.h"

void z__sound_set() {}
void z__sound_free() {}
