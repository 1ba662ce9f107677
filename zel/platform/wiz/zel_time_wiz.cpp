// The clock's counter on the GP2X Wiz: the free-running hardware timer,
// reached through a mapping of the timer block from /dev/mem, first
// touched under a guard against bus errors, and checked against the
// monotonic clock when it starts. Owns the descriptor and the mapping
// (left in place until the process ends) and what was found, for the start
// report. When the block cannot be mapped (no rights to /dev/mem, say),
// cannot be read (a system whose timer is not at the Wiz's address) or its
// count does not keep time, the system's monotonic clock counts instead,
// as on a PC, and one log line says so.
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <cstdio>

#include "zel_platform.h"
#include "zel_wiz_device.h"
#include "zel_wiz_timer.h"

namespace {

// Word offsets of the timer registers inside the mapped block.
constexpr uint32_t kCount = 0x1980 / 4;
constexpr uint32_t kControl = 0x1988 / 4;
constexpr uint32_t kClock = 0x19C0 / 4;
constexpr uint32_t kClockGen = 0x19C4 / 4;

TimerMap timer{-1, nullptr, ""};  // regs null: the monotonic clock counts
TimerFacts facts{Z__WIZ_MEMORY, 0, "not opened yet", {0, 0, 0, 0}};

// Latch the count, then read it.
uint32_t hardwareMicros() {
    timer.regs[kControl] = 0x4B;
    return timer.regs[kCount];
}

// The count read first, before anything is written, then the set-up.
void startTimer(volatile uint32_t* regs) {
    (void)regs[kCount];
    regs[kClockGen] = 0x922;
    regs[kClock] = 0x0C;
    regs[kControl] = 0x6B;
}

// Stops the timer and gives the block and its descriptor up.
void release() {
    timer.regs[kClock] = 0x0C;
    timer.regs[kControl] = 0x23;
    timer.regs[kCount] = 0;
    timer.regs[kClock] = 0;
    timer.regs[kClockGen] = 0;
    close(timer.fd);
    timer.fd = -1;
    timer.regs = nullptr;
}

}  // namespace

// A count that does not advance, or strays from the monotonic clock by
// more than the check allows, would pace every frame wrongly: the timer is
// then given up before anything reads the clock. A block that faults when
// touched is given up without a write to it.
void z__platform_timeOpen() {
    facts.tickMicros = z__platform_monotonicTickMicros();
    timer = z__wiz_mapTimer(Z__WIZ_MEMORY);
    snprintf(facts.notMapped, sizeof facts.notMapped, "%s", timer.why);
    if (timer.regs == nullptr) return;
    const int fault = z__wiz_touchGuarded(startTimer, timer.regs);
    if (fault != 0) {
        snprintf(facts.notMapped, sizeof facts.notMapped,
                 "timer not readable: its first read in %s gave %s (%s)", Z__WIZ_MEMORY,
                 fault == SIGBUS ? "SIGBUS" : "SIGSEGV", strsignal(fault));
        z__wiz_logNoTimer(facts.notMapped);
        z__wiz_unmapTimer(&timer);
        return;
    }
    facts.rate =
        z__wiz_checkTimerRate(hardwareMicros, z__platform_monotonicMicros, facts.tickMicros);
    if (facts.rate.steady) return;
    char why[200];
    z__wiz_describeRate(facts.rate, why, sizeof why);
    z__wiz_logNoTimer(why);
    release();
}

uint32_t z__platform_timeMicros() {
    if (timer.regs == nullptr) return z__platform_monotonicMicros();
    return hardwareMicros();
}

void z__platform_timeClose() {
    if (timer.regs != nullptr) release();
}

const TimerFacts& z__wiz_timerFacts() { return facts; }
