// What the GP2X Wiz's own platform files share, and only they (the device
// build alone compiles them): the device's nodes, which no other file
// names, and what the clock and the input tell the start report.
#pragma once
#include <cstdint>

#include "zel_wiz_events.h"
#include "zel_wiz_gpio.h"
#include "zel_wiz_report.h"
#include "zel_wiz_timer.h"

// The frame-buffer device: SDL's, the tear fix's and the report's.
inline constexpr const char* Z__WIZ_FRAME_BUFFER = "/dev/fb0";
// The GPIO device: the buttons' states as a 4-byte mask.
inline constexpr const char* Z__WIZ_GPIO = "/dev/GPIO";
// The folder of the kernel's event devices.
inline constexpr const char* Z__WIZ_INPUT_FOLDER = "/dev/input";
// The memory device the timer block is mapped from.
inline constexpr const char* Z__WIZ_MEMORY = "/dev/mem";
// The link to the running program, whose folder holds the report.
inline constexpr const char* Z__WIZ_SELF = "/proc/self/exe";

// What the clock found of the hardware timer when it opened.
const TimerFacts& z__wiz_timerFacts();
// What the input looked at for buttons and what it took.
const ButtonFacts& z__wiz_buttonFacts();
// The record of the GPIO device's first masks, which the start report
// points at its file once written.
GpioMaskLog* z__wiz_gpioMasks();
