// What the GP2X Wiz's own platform files share, and only they (the device
// build alone compiles them): the device's nodes, which no other file
// names, and what the clock found.
#pragma once

#include "zel_wiz_timer.h"

// The frame-buffer device: the tear fix's.
inline constexpr const char* Z__WIZ_FRAME_BUFFER = "/dev/fb0";
// The memory device the timer block is mapped from.
inline constexpr const char* Z__WIZ_MEMORY = "/dev/mem";

// What the clock found of the hardware timer when it opened.
const TimerFacts& z__wiz_timerFacts();
