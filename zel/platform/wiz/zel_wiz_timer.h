// The GP2X Wiz's timer block reached through a memory device, and the check
// that its count keeps time against a reference clock. Built on both
// platforms: the device's clock maps "/dev/mem" and checks the count against
// the monotonic clock; a PC's tests hand the mapping paths that cannot be
// mapped and the check fake counters.
#pragma once
#include <cstddef>
#include <cstdint>

#include "zel_platform.h"

// A clock the rate check reads: microseconds, wrapping at 2^32.
using MicrosSource = uint32_t (*)();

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

// Gives a mapping up that was never touched: unmaps the block and closes
// the descriptor, leaving {-1, null}.
void z__wiz_unmapTimer(TimerMap* map);

// A first touch of the mapped registers.
using RegisterTouch = void (*)(volatile uint32_t* regs);
// Runs touch(regs) with SIGBUS and SIGSEGV caught, so that a block mapped
// where nothing answers (a bus error, as where the Wiz's timer is not)
// stops the touch instead of the program: 0 when it ran through, else the
// signal that stopped it. The handlers and the signal mask are as before
// either way.
int z__wiz_touchGuarded(RegisterTouch touch, volatile uint32_t* regs);

// What one rate check saw over its interval, all in microseconds.
struct TimerRate {
    uint32_t counted;  // by the timer
    uint32_t elapsed;  // by the reference
    uint32_t allowed;  // how far the two may differ
    int32_t steady;  // 1: they differ by no more than allowed
};
// The shortest check, in microseconds of the reference.
constexpr uint32_t Z__WIZ_RATE_CHECK_MICROS = 50000;
// A check lasts at least this many of the reference's ticks, so that one
// tick stays a small part of it.
constexpr uint32_t Z__WIZ_RATE_CHECK_TICKS = 20;
// How far, in per cent of the reference's count, the timer's count may
// stray, beside one tick of the reference.
constexpr int32_t Z__WIZ_RATE_TOLERANCE = 5;
// Checks the timer against a reference that steps every tickMicros: waits
// for the reference to tick over and reads the timer, waits until the
// reference has counted the check's length (Z__WIZ_RATE_CHECK_MICROS, or
// Z__WIZ_RATE_CHECK_TICKS ticks if longer) and ticks over again, and reads
// the timer again. Both ends lie on the reference's edges, so its coarse
// steps do not count against the timer; what remains (a reading late after
// an edge) is allowed for by one tick beside Z__WIZ_RATE_TOLERANCE. Wraps
// of either count are taken in their stride.
TimerRate z__wiz_checkTimerRate(MicrosSource hardware, MicrosSource reference, uint32_t tickMicros);
// One line on a check: "it counted 50012 us while the monotonic clock
// counted 50000 us (100.0 %; 2501 us allowed)".
void z__wiz_describeRate(const TimerRate& rate, char* out, size_t size);
// Logs the one line that says the timer is not used and why, and that the
// monotonic clock stands in for it.
void z__wiz_logNoTimer(const char* why);

// What the device's clock found of the hardware timer, for the start report.
struct TimerFacts {
    const char* device;  // the memory device it was mapped from
    uint32_t tickMicros;  // the monotonic clock's tick (clock_getres)
    char notMapped[256];  // why it was not mapped or read; empty when it was
    TimerRate rate;  // the check of its count, when mapped
};
