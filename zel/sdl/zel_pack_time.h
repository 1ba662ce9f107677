// The millisecond clock over a free-running 32-bit microsecond count, with
// the wrap flag that frame pacing handles.
#pragma once
#include <cstdint>

// Start hook: opens the platform's counter.
void z__time_set();
// Stop hook: closes it.
void z__time_free();
// The clock in milliseconds (the microsecond count / 1000); notes a wrap
// when the reading is below the one before.
uint32_t z_time_getMilis();
// 1 when a wrap was noted and not handled yet.
int32_t z_time_overflowed();
// Clears the wrap flag.
void z_time_handledOverflow();
// Sleeps for ms milliseconds (SDL_Delay); with a substituted source, only
// through the substituted sleep, if one is given.
void z_time_waitMilis(uint32_t ms);

// The kernel clock's tick in microseconds (clock_getres of the monotonic
// clock, at least 1): a sleep may end that much late, or twice that.
uint32_t z_time_getTickMicros();

// A free-running microsecond count.
using MicrosSource = uint32_t (*)();
// Test seam: substitutes the microsecond source (null restores the
// platform's own counter); the clock starts afresh and the sleep goes back
// to SDL_Delay's.
void z_time_setSource(MicrosSource source);
// A sleep of ms milliseconds.
using MilisSleep = void (*)(uint32_t ms);
// Test seam: substitutes the sleep of z_time_waitMilis (null restores
// SDL_Delay), so that a fake clock can move on by the time slept instead.
void z_time_setSleep(MilisSleep sleep);
// Test seam: makes z_time_getTickMicros answer micros (0 restores the
// platform's answer), so that pacing can be tried on coarse kernel clocks.
void z_time_setTick(uint32_t micros);
