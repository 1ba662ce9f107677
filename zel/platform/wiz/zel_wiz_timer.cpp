// Reaching the GP2X Wiz's timer block through a memory device, and checking
// that its count keeps time. Built on both platforms: the device's clock
// maps "/dev/mem" through this and falls back to the monotonic clock when
// it cannot or when the count strays; the PC's tests hand the mapping other
// paths and the check fake counters. Nothing here writes to the block; the
// register writes belong to the device's clock.
#include "zel_wiz_timer.h"

#include <fcntl.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr off_t kTimerBase = 0xC0000000;
constexpr size_t kTimerSpan = 0x20000;

// Closes what was opened and logs the one line that says why the timer is
// out of reach and what stands in for it.
TimerMap mapFailure(const char* path, int fd, const char* step, int error) {
    if (fd >= 0) close(fd);
    TimerMap map{-1, nullptr, ""};
    snprintf(map.why, sizeof map.why, "%s %s (%s)", step, path, strerror(error));
    z__wiz_logNoTimer(map.why);
    return map;
}

// Where a fault during a guarded touch returns to.
sigjmp_buf guardReturn;

// Leaves the faulting access for the guard's sigsetjmp, which restores the
// signal mask saved there (the fault's signal is blocked in here).
void leaveTouch(int signal) { siglongjmp(guardReturn, signal); }

// The reading that shows the reference has ticked over from `from`.
uint32_t nextTick(MicrosSource reference, uint32_t from) {
    uint32_t now = reference();
    while (now == from) now = reference();
    return now;
}

}  // namespace

// A regular file is refused before the mapping: mapped past its end, it
// would map without complaint and fault at the first register access.
TimerMap z__wiz_mapTimer(const char* path) {
    const int fd = open(path, O_RDWR);
    if (fd < 0) return mapFailure(path, fd, "cannot open", errno);
    struct stat info {};
    if (fstat(fd, &info) != 0) return mapFailure(path, fd, "cannot examine", errno);
    if (!S_ISCHR(info.st_mode)) return mapFailure(path, fd, "no memory device at", ENODEV);
    void* block = mmap(nullptr, kTimerSpan, PROT_READ | PROT_WRITE, MAP_SHARED, fd, kTimerBase);
    if (block == MAP_FAILED) return mapFailure(path, fd, "cannot map the timer block of", errno);
    return TimerMap{fd, static_cast<volatile uint32_t*>(block), ""};
}

void z__wiz_unmapTimer(TimerMap* map) {
    if (map->regs != nullptr) munmap(const_cast<uint32_t*>(map->regs), kTimerSpan);
    if (map->fd >= 0) close(map->fd);
    map->regs = nullptr;
    map->fd = -1;
}

// Nothing between the sigsetjmp and a return through it changes a local
// the rest reads, so the locals stay as they were set.
int z__wiz_touchGuarded(RegisterTouch touch, volatile uint32_t* regs) {
    struct sigaction caught {};
    caught.sa_handler = leaveTouch;
    sigemptyset(&caught.sa_mask);
    struct sigaction busBefore {};
    struct sigaction segvBefore {};
    sigaction(SIGBUS, &caught, &busBefore);
    sigaction(SIGSEGV, &caught, &segvBefore);
    const int fault = sigsetjmp(guardReturn, 1);
    if (fault == 0) touch(regs);
    sigaction(SIGBUS, &busBefore, nullptr);
    sigaction(SIGSEGV, &segvBefore, nullptr);
    return fault;
}

// The timer is read right after each edge of the reference, so the span
// between its two readings is the reference's span, give or take how late
// each edge was seen.
TimerRate z__wiz_checkTimerRate(MicrosSource hardware, MicrosSource reference,
                                uint32_t tickMicros) {
    if (tickMicros == 0) tickMicros = 1;
    uint32_t interval = Z__WIZ_RATE_CHECK_MICROS;
    if (tickMicros <= UINT32_MAX / Z__WIZ_RATE_CHECK_TICKS &&
        tickMicros * Z__WIZ_RATE_CHECK_TICKS > interval)
        interval = tickMicros * Z__WIZ_RATE_CHECK_TICKS;
    const uint32_t from = nextTick(reference, reference());
    const uint32_t timerFrom = hardware();
    uint32_t now = from;
    while (now - from < interval) now = nextTick(reference, now);
    const uint32_t counted = hardware() - timerFrom;
    const uint32_t elapsed = now - from;
    const uint64_t allowed =
        static_cast<uint64_t>(elapsed) * Z__WIZ_RATE_TOLERANCE / 100u + tickMicros;
    const int64_t off = static_cast<int64_t>(counted) - static_cast<int64_t>(elapsed);
    const uint64_t distance = static_cast<uint64_t>(off < 0 ? -off : off);
    return TimerRate{counted, elapsed, static_cast<uint32_t>(allowed), distance <= allowed};
}

void z__wiz_describeRate(const TimerRate& rate, char* out, size_t size) {
    const uint64_t tenths =
        rate.elapsed == 0 ? 0 : static_cast<uint64_t>(rate.counted) * 1000u / rate.elapsed;
    snprintf(out, size,
             "it counted %u us while the monotonic clock counted %u us (%llu.%llu %%; %u us "
             "allowed)",
             static_cast<unsigned>(rate.counted), static_cast<unsigned>(rate.elapsed),
             static_cast<unsigned long long>(tenths / 10),
             static_cast<unsigned long long>(tenths % 10), static_cast<unsigned>(rate.allowed));
}

void z__wiz_logNoTimer(const char* why) {
    char line[400];
    snprintf(line, sizeof line, "no hardware timer: %s; the monotonic clock stands in for it", why);
    z__framework_log(line);
}
