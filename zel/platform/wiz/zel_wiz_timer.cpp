// Reaching the GP2X Wiz's timer block through a memory device, and checking
// that its count keeps time. Built on both platforms: the device's clock
// maps "/dev/mem" through this and falls back to the monotonic clock when
// it cannot or when the count strays; the PC's tests hand the mapping other
// paths and the check fake counters. Nothing here writes to the block; the
// register writes belong to the device's clock.
#include "zel_wiz_timer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "zel_app_settings.h"

namespace {

constexpr off_t kTimerBase = 0xC0000000;
constexpr size_t kTimerSpan = 0x20000;

// Closes what was opened and logs the one line that says why the timer is
// out of reach and what stands in for it.
TimerMap notMapped(const char* path, int fd, const char* step, int error) {
    if (fd >= 0) close(fd);
    TimerMap map{-1, nullptr, ""};
    snprintf(map.why, sizeof map.why, "%s %s (%s)", step, path, strerror(error));
    z__wiz_logNoTimer(map.why);
    return map;
}

}  // namespace

// A regular file is refused before the mapping: mapped past its end, it
// would map without complaint and fault at the first register access.
TimerMap z__wiz_mapTimer(const char* path) {
    const int fd = open(path, O_RDWR);
    if (fd < 0) return notMapped(path, fd, "cannot open", errno);
    struct stat info {};
    if (fstat(fd, &info) != 0) return notMapped(path, fd, "cannot examine", errno);
    if (!S_ISCHR(info.st_mode)) return notMapped(path, fd, "no memory device at", ENODEV);
    void* block = mmap(nullptr, kTimerSpan, PROT_READ | PROT_WRITE, MAP_SHARED, fd, kTimerBase);
    if (block == MAP_FAILED) return notMapped(path, fd, "cannot map the timer block of", errno);
    return TimerMap{fd, static_cast<volatile uint32_t*>(block), ""};
}

// The timer is read first and last, around the reference's readings, so the
// timer's span holds the reference's; 50 ms against a few microseconds
// between two readings keeps that error far below the tolerance.
TimerRate z__wiz_checkTimerRate(MicrosSource timer, MicrosSource reference,
                                uint32_t intervalMicros) {
    const uint32_t timerFrom = timer();
    const uint32_t from = reference();
    uint32_t elapsed = 0;
    while (elapsed < intervalMicros || elapsed == 0) elapsed = reference() - from;
    const uint32_t counted = timer() - timerFrom;
    const int64_t off = static_cast<int64_t>(counted) - static_cast<int64_t>(elapsed);
    const int64_t limit = static_cast<int64_t>(elapsed) * Z__WIZ_RATE_TOLERANCE;
    const int32_t steady = (off < 0 ? -off : off) * 100 <= limit;
    return TimerRate{counted, elapsed, steady};
}

void z__wiz_describeRate(const TimerRate& rate, char* out, size_t size) {
    const uint64_t tenths =
        rate.elapsed == 0 ? 0 : static_cast<uint64_t>(rate.counted) * 1000u / rate.elapsed;
    snprintf(out, size, "it counted %u us while the monotonic clock counted %u us (%llu.%llu %%)",
             static_cast<unsigned>(rate.counted), static_cast<unsigned>(rate.elapsed),
             static_cast<unsigned long long>(tenths / 10),
             static_cast<unsigned long long>(tenths % 10));
}

void z__wiz_logNoTimer(const char* why) {
    char line[400];
    snprintf(line, sizeof line, "no hardware timer: %s; the monotonic clock stands in for it", why);
    z__log(line);
}
