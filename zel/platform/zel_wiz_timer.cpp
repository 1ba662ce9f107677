// Reaching the GP2X Wiz's timer block through a memory device, and the
// system's monotonic clock that stands in for it. Built on both platforms:
// the device's clock maps "/dev/mem" through this and falls back to the
// monotonic clock when it cannot; the PC's clock is the monotonic clock, and
// the PC's tests hand the mapping other paths. Nothing here writes to the
// block; the register writes belong to the device's clock.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "zel_app_settings.h"
#include "zel_platform.h"

namespace {

constexpr off_t kTimerBase = 0xC0000000;
constexpr size_t kTimerSpan = 0x20000;

// Closes what was opened and logs the one line that says why the timer is
// out of reach and what stands in for it.
TimerMap notMapped(const char* path, int fd, const char* step, int error) {
    if (fd >= 0) close(fd);
    char line[320];
    snprintf(line, sizeof line,
             "no hardware timer: %s %s (%s); the monotonic clock stands in for it", step, path,
             strerror(error));
    z__log(line);
    return TimerMap{-1, nullptr};
}

}  // namespace

// A regular file is refused before the mapping: mapped past its end, it
// would map without complaint and fault at the first register access.
TimerMap z__platform_mapTimer(const char* path) {
    const int fd = open(path, O_RDWR);
    if (fd < 0) return notMapped(path, fd, "cannot open", errno);
    struct stat info {};
    if (fstat(fd, &info) != 0) return notMapped(path, fd, "cannot examine", errno);
    if (!S_ISCHR(info.st_mode)) return notMapped(path, fd, "no memory device at", ENODEV);
    void* block = mmap(nullptr, kTimerSpan, PROT_READ | PROT_WRITE, MAP_SHARED, fd, kTimerBase);
    if (block == MAP_FAILED) return notMapped(path, fd, "cannot map the timer block of", errno);
    return TimerMap{fd, static_cast<volatile uint32_t*>(block)};
}

uint32_t z__platform_monotonicMicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t micros =
        static_cast<uint64_t>(now.tv_sec) * 1000000u + static_cast<uint64_t>(now.tv_nsec) / 1000u;
    return static_cast<uint32_t>(micros);
}
