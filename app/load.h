// The first and last states: the splash animation while every asset is
// built, and the fade-out that releases them before the hand-off.
#pragma once
#include <cstdint>

#include "zel_pack_blit.h"

extern Sprite* sp1;
extern Sprite* sp2;
extern Sprite* sp3;
extern const int32_t steps[2];

void load();
void unload();
