// The system's monotonic clock in microseconds, cut to 32 bits: the PC's
// clock, and the device's when its hardware timer cannot serve. Built on
// both platforms.
#include <time.h>

#include "zel_platform.h"

uint32_t z__platform_monotonicMicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t micros =
        static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
    return static_cast<uint32_t>(micros);
}
