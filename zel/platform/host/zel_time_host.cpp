// The clock's counter on a PC: the system's monotonic clock in microseconds,
// cut to 32 bits so that it wraps every 2^32 us exactly like the Wiz timer.
#include "zel_platform.h"

void z__platform_timeOpen() {}

uint32_t z__platform_timeMicros() { return z__platform_monotonicMicros(); }

void z__platform_timeClose() {}
