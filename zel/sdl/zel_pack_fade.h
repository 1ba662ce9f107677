// Blocking screen transitions, each running its own paced frames: from and
// to black, the cross-fade and the two square transitions. A speed sets the
// weight step 256 >> (speed + fps / 60 + 1), the shift held to 0..8.
#pragma once
#include <cstdint>

#include "zel_pack_screen.h"

// Brightens the screen's picture from black; it ends unchanged.
void z_fade_fromBlack(int32_t speed);
// Darkens the screen's picture to black; it ends black.
void z_fade_toBlack(int32_t speed);
// z_fade_fromBlack one pixel at a time.
void z_fade_fromBlackOld(int32_t speed);
// z_fade_toBlack one pixel at a time.
void z_fade_toBlackOld(int32_t speed);
// Cross-fades from the given width x height picture to the screen's own,
// which it ends with.
void z_fade_screens(const Pixel* screen, int32_t speed);
// The same as z_fade_screens.
void z_fade_screensOld(const Pixel* screen, int32_t speed);
// Covers the screen with squares of the colour growing in 20-pixel cells
// (21 frames), then holds it for a tenth of a second.
void z_fade_squaresOn(Pixel colour);
// Squares of the colour shrink away over the screen's picture (19 frames).
void z_fade_squaresOff(Pixel colour);
