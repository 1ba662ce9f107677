// STUB: Sound.
#include "zel_pack_sound.h"

// The header declares both volume variables extern; their storage is here.
int32_t z__volume = 8;
int32_t z__volumeAdjust = -1000;

void z__sound_set() {}
void z__sound_free() {}
void z_sound_adjustVolume() {}
