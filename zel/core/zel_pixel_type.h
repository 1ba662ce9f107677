// The pixel every drawing module and the platform's fill work on, apart
// from the screen (zel_pack_screen.h, which includes it) so that the pixel
// words under the screen need not include the screen.
#pragma once
#include <cstdint>

// One RGB565 pixel: red in bits 11..15, green 5..10, blue 0..4.
using Pixel = uint16_t;
