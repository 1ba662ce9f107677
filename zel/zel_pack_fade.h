// Blocking screen transitions, each running its own paced frames: from and
// to black, the cross-fade and the two square transitions.
#pragma once
#include <cstdint>

#include "zel_pack_screen.h"

void z_fade_fromBlack(int32_t speed);
void z_fade_toBlack(int32_t speed);
void z_fade_fromBlackOld(int32_t speed);
void z_fade_toBlackOld(int32_t speed);
void z_fade_screens(const Pixel* screen, int32_t speed);
void z_fade_screensOld(const Pixel* screen, int32_t speed);
void z_fade_squaresOn(Pixel colour);
void z_fade_squaresOff(Pixel colour);
