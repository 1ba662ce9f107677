// The clock's counter on the GP2X Wiz: the free-running hardware timer,
// reached through a mapping of the timer block from /dev/mem. Owns the
// descriptor and the mapping (left in place until the process ends). When
// the block cannot be mapped (no rights to /dev/mem, say), the system's
// monotonic clock counts instead, as on a PC; the mapping says so once.
#include <unistd.h>

#include "zel_platform.h"
#include "zel_wiz_device.h"
#include "zel_wiz_timer.h"

namespace {

// Word offsets of the timer registers inside the mapped block.
constexpr uint32_t kCount = 0x1980 / 4;
constexpr uint32_t kControl = 0x1988 / 4;
constexpr uint32_t kClock = 0x19C0 / 4;
constexpr uint32_t kClockGen = 0x19C4 / 4;

TimerMap timer{-1, nullptr};  // regs null: the monotonic clock counts

}  // namespace

void z__platform_timeOpen() {
    timer = z__wiz_mapTimer(Z__WIZ_MEMORY);
    if (timer.regs == nullptr) return;
    timer.regs[kClockGen] = 0x922;
    timer.regs[kClock] = 0x0C;
    timer.regs[kControl] = 0x6B;
}

// Latch the count, then read it.
uint32_t z__platform_timeMicros() {
    if (timer.regs == nullptr) return z__platform_monotonicMicros();
    timer.regs[kControl] = 0x4B;
    return timer.regs[kCount];
}

void z__platform_timeClose() {
    if (timer.regs == nullptr) return;
    timer.regs[kClock] = 0x0C;
    timer.regs[kControl] = 0x23;
    timer.regs[kCount] = 0;
    timer.regs[kClock] = 0;
    timer.regs[kClockGen] = 0;
    close(timer.fd);
    timer.fd = -1;
}
