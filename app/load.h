// The first and last states (load and unload, declared with the other
// states in states.h) and what the splash is made of.
#pragma once
#include <cstdint>

#include "zel_pack_blit.h"

// The three splash pictures: LOADING, the bare badge, the credit.
extern Sprite* sp1;
extern Sprite* sp2;
extern Sprite* sp3;
// The shake offsets of the splash's last phase, -1 and +1 pixel.
extern const int32_t steps[2];
