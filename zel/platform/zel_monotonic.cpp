// The system's monotonic clock in microseconds, cut to 32 bits: the PC's
// clock, and the device's when its hardware timer cannot serve; and its
// tick, which frame pacing and the hardware timer's check go by. Built on
// both platforms.
#include <time.h>

#include <cstdint>

#include "zel_platform.h"

uint32_t z__platform_monotonicMicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t micros =
        static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
    return static_cast<uint32_t>(micros);
}

// A resolution the kernel does not tell counts as the finest: the waits
// then behave as they always did.
uint32_t z__platform_monotonicTickMicros() {
    timespec tick{};
    if (clock_getres(CLOCK_MONOTONIC, &tick) != 0) return 1;
    const uint64_t micros = static_cast<uint64_t>(tick.tv_sec) * 1000000u +
                            (static_cast<uint64_t>(tick.tv_nsec) + 999u) / 1000u;
    if (micros == 0) return 1;
    return micros > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(micros);
}
