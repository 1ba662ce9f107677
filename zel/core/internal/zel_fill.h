// The fill of pixel pairs that long solid runs go through: declared here,
// under the drawing modules that call it, and supplied by each platform
// (zel_fill_<platform>.cpp, built into the SDL-free core), so that the core
// never includes the platform layer above it. Internal to zel.
#pragma once
#include <cstdint>

#include "zel_pixel_type.h"

// Fills count pixel pairs (count >= 1) from at, which lies on a 4-byte
// boundary, with pair (two pixels, in memory order); the fastest store loop
// the platform has.
void z__platform_fillPairs(Pixel* at, uint32_t pair, int32_t count);
