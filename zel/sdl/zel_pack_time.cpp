// The millisecond clock. It turns the platform's free-running 32-bit
// microsecond count into milliseconds and notes when the count wrapped, so
// that frame pacing can restart its schedule; and the sleep frame pacing
// waits with, and the kernel clock's tick that bounds how late a sleep
// ends. Owns the previous reading, the wrap flag and the test seams'
// substitutes; the counter itself belongs to the platform layer.
#include "zel_pack_time.h"

#include <SDL.h>

#include "zel_platform.h"

namespace {

MicrosSource source = nullptr;  // null: the platform's counter
MilisSleep sleeper = nullptr;  // null: SDL_Delay, or no sleep beside a substituted source
uint32_t tickAnswer = 0;  // the test seam's tick; 0: the platform's
uint32_t old = 0;  // previous reading in ms
int32_t overflow = 0;  // 1 once a reading fell below the one before

uint32_t readMicros() { return source ? source() : z__platform_timeMicros(); }

}  // namespace

void z__time_set() { z__platform_timeOpen(); }

void z__time_free() { z__platform_timeClose(); }

uint32_t z_time_getMilis() {
    const uint32_t now = readMicros() / 1000u;
    if (now < old) overflow = 1;
    old = now;
    return now;
}

int32_t z_time_overflowed() { return overflow; }

void z_time_handledOverflow() { overflow = 0; }

// A real sleep beside a fake clock would only make a test wait while its
// clock stands still, so a substituted source sleeps only through a
// substituted sleep.
void z_time_waitMilis(uint32_t ms) {
    if (sleeper)
        sleeper(ms);
    else if (!source)
        SDL_Delay(ms);
}

// A new source starts a fresh clock: the previous reading came from another
// counter, so comparing against it would note a wrap that never happened.
void z_time_setSource(MicrosSource newSource) {
    source = newSource;
    sleeper = nullptr;
    old = 0;
    overflow = 0;
}

void z_time_setSleep(MilisSleep sleep) { sleeper = sleep; }

uint32_t z_time_getTickMicros() {
    return tickAnswer != 0 ? tickAnswer : z__platform_monotonicTickMicros();
}

void z_time_setTick(uint32_t micros) { tickAnswer = micros; }
