// The splash sheet (three badges), compiled in from assets/loading.png as a
// run-length stream of RGB565 pixels.
#pragma once
#include <cstdint>

extern const int32_t gfx_loading_w;
extern const int32_t gfx_loading_h;
extern const uint16_t gfx_loading_data[];
