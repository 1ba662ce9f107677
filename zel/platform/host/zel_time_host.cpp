// The clock's counter on a PC: the system's monotonic clock in microseconds,
// cut to 32 bits so that it wraps every 2^32 us exactly like the Wiz timer.
#include <time.h>

#include "zel_platform.h"

void z__platform_timeOpen() {}

uint32_t z__platform_timeMicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t micros =
        static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
    return static_cast<uint32_t>(micros);
}

void z__platform_timeClose() {}
