// The interface sheet (fonts, bars, gradients), compiled in from
// assets/ini.png as a run-length stream of RGB565 pixels.
#pragma once
#include <cstdint>

extern const int32_t gfx_ini_w;
extern const int32_t gfx_ini_h;
extern const uint16_t gfx_ini_data[];
// The stream's length in units; the sheet maker does not need it (it decodes
// width x height pixels), the artwork tests do.
extern const int32_t gfx_ini_length;
