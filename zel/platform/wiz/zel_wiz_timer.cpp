// Reaching the GP2X Wiz's timer block through a memory device. Built on
// both platforms: the device's clock maps "/dev/mem" through this and falls
// back to the monotonic clock when it cannot; the PC's tests hand the
// mapping other paths. Nothing here writes to the block; the register
// writes belong to the device's clock.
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
TimerMap z__wiz_mapTimer(const char* path) {
    const int fd = open(path, O_RDWR);
    if (fd < 0) return notMapped(path, fd, "cannot open", errno);
    struct stat info {};
    if (fstat(fd, &info) != 0) return notMapped(path, fd, "cannot examine", errno);
    if (!S_ISCHR(info.st_mode)) return notMapped(path, fd, "no memory device at", ENODEV);
    void* block = mmap(nullptr, kTimerSpan, PROT_READ | PROT_WRITE, MAP_SHARED, fd, kTimerBase);
    if (block == MAP_FAILED) return notMapped(path, fd, "cannot map the timer block of", errno);
    return TimerMap{fd, static_cast<volatile uint32_t*>(block)};
}
