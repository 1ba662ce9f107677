// The clock's counter on the GP2X Wiz: the free-running hardware timer,
// reached through a mapping of the timer block from /dev/mem. Owns the
// descriptor and the mapping (left in place until the process ends).
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "zel_platform.h"

namespace {

constexpr off_t kTimerBase = 0xC0000000;
constexpr size_t kTimerSpan = 0x20000;

// Word offsets of the timer registers inside the mapped block.
constexpr uint32_t kCount = 0x1980 / 4;
constexpr uint32_t kControl = 0x1988 / 4;
constexpr uint32_t kClock = 0x19C0 / 4;
constexpr uint32_t kClockGen = 0x19C4 / 4;

int memfd = -1;
volatile uint32_t* memregs = nullptr;

}  // namespace

// Neither the open nor the mapping is checked: the device grants both.
void z__platform_timeOpen() {
    memfd = open("/dev/mem", O_RDWR);
    memregs = static_cast<volatile uint32_t*>(
        mmap(nullptr, kTimerSpan, PROT_READ | PROT_WRITE, MAP_SHARED, memfd, kTimerBase));
    memregs[kClockGen] = 0x922;
    memregs[kClock] = 0x0C;
    memregs[kControl] = 0x6B;
}

// Latch the count, then read it.
uint32_t z__platform_timeMicros() {
    memregs[kControl] = 0x4B;
    return memregs[kCount];
}

void z__platform_timeClose() {
    memregs[kClock] = 0x0C;
    memregs[kControl] = 0x23;
    memregs[kCount] = 0;
    memregs[kClock] = 0;
    memregs[kClockGen] = 0;
    close(memfd);
}
