// The first and last states (load and unload, declared with the other
// states in states.h) and what the splash is made of.
#pragma once
#include <cstdint>

#include "zel_pack_blit.h"

// One of the three splash pictures, once load has cut them: 0 LOADING, 1
// the bare badge, 2 the credit.
const Sprite* load_splashPicture(int32_t index);
