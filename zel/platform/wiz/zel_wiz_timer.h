// The GP2X Wiz's timer block reached through a memory device, and the check
// that its count keeps time against a reference clock. Built on both
// platforms: the device's clock maps "/dev/mem" and checks the count against
// the monotonic clock; a PC's tests hand the mapping paths that cannot be
// mapped and the check fake counters.
#pragma once
#include <cstddef>
#include <cstdint>

#include "zel_pack_time.h"

// The Wiz's timer block as mapped from a memory device: the descriptor and
// the block's first register (0x20000 bytes from physical 0xC0000000), or
// -1 and null when it could not be mapped, with why.
struct TimerMap {
    int fd;
    volatile uint32_t* regs;
    char why[256];  // "cannot open /dev/mem (...)"; empty when mapped
};
// Opens the memory device at path for reading and writing and maps the
// timer block. When the path does not open, is not a character device or
// does not map, nothing stays open, one log line says why and that the
// monotonic clock stands in, and the result is {-1, null, why}. Only the
// device's clock gives it "/dev/mem".
TimerMap z__wiz_mapTimer(const char* path);

// What one rate check saw over its interval, both counts in microseconds.
struct TimerRate {
    uint32_t counted;  // by the timer
    uint32_t elapsed;  // by the reference
    int32_t steady;  // 1: the timer counted within Z__WIZ_RATE_TOLERANCE of the reference
};
// How long the device's clock checks the timer, in microseconds of the
// reference.
constexpr uint32_t Z__WIZ_RATE_CHECK_MICROS = 50000;
// How far, in per cent of the reference's count, the timer's count may stray.
constexpr int32_t Z__WIZ_RATE_TOLERANCE = 5;
// Reads the timer, busy-waits until the reference has counted at least
// intervalMicros (and at least 1), and reads both again; wraps of either
// count are taken in their stride.
TimerRate z__wiz_checkTimerRate(MicrosSource timer, MicrosSource reference,
                                uint32_t intervalMicros);
// One line on a check: "it counted 50012 us while the monotonic clock
// counted 50000 us (100.0 %)".
void z__wiz_describeRate(const TimerRate& rate, char* out, size_t size);
// Logs the one line that says the timer is not used and why, and that the
// monotonic clock stands in for it.
void z__wiz_logNoTimer(const char* why);

// What the device's clock found of the hardware timer, for the start report.
struct TimerFacts {
    const char* device;  // the memory device it was mapped from
    char notMapped[256];  // why it was not mapped; empty when it was
    TimerRate rate;  // the check of its count, when mapped
};
