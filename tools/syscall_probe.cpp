// syscall_probe: makes system calls newer than the Wiz's Linux 2.6.24
// directly (syscall(), no C library fallback) and prints how each was
// answered. Built by the device build (static, musl) and run by
// scripts/device.sh under qemu-arm, plainly and through tools/enosys_run,
// to find which of them the ENOSYS check really refuses for the emulated
// program. Each call gets harmless arguments: nothing is written or synced.
//   Usage: syscall_probe NAME ...
// Prints one line a name, "NAME enosys" or "NAME answered" with what came
// back; exits with 2 for a name it does not know.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// One call by its kernel name and a way to make it.
struct Probe {
    const char* name;
    long (*call)();
};

// 64-bit seconds and nanoseconds, the *_time64 calls' time.
struct Time64 {
    int64_t seconds;
    int64_t nanoseconds;
};

// A statx result has 256 bytes; the probe looks at none of them.
unsigned char statxBuffer[256];
Time64 time64{};
uint32_t futexWord = 0;
unsigned char randomBytes[4];
uint64_t limits[2];

constexpr Probe kProbes[] = {
    {"statx", [] { return syscall(SYS_statx, AT_FDCWD, "/", 0, 0x7ffu, statxBuffer); }},
    {"clock_gettime64", [] { return syscall(SYS_clock_gettime64, CLOCK_MONOTONIC, &time64); }},
    {"clock_getres_time64",
     [] { return syscall(SYS_clock_getres_time64, CLOCK_MONOTONIC, &time64); }},
    // A sleep of no time at all.
    {"clock_nanosleep_time64",
     [] {
         time64 = Time64{0, 0};
         return syscall(SYS_clock_nanosleep_time64, CLOCK_MONOTONIC, 0, &time64, nullptr);
     }},
    // Wakes nobody.
    {"futex_time64",
     [] { return syscall(SYS_futex_time64, &futexWord, 1, 1, nullptr, nullptr, 0); }},
    // A descriptor that is not open: EBADF where the call exists.
    {"syncfs", [] { return syscall(SYS_syncfs, -1); }},
    {"getrandom", [] { return syscall(SYS_getrandom, randomBytes, sizeof randomBytes, 1); }},
    {"prlimit64", [] { return syscall(SYS_prlimit64, 0, RLIMIT_NOFILE, nullptr, limits); }},
};

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        const Probe* probe = nullptr;
        for (const Probe& candidate : kProbes) {
            if (strcmp(candidate.name, argv[i]) == 0) probe = &candidate;
        }
        if (probe == nullptr) {
            fprintf(stderr, "syscall_probe: no probe for %s\n", argv[i]);
            return 2;
        }
        errno = 0;
        const long result = probe->call();
        if (result == -1 && errno == ENOSYS) {
            printf("%s enosys\n", probe->name);
        } else if (result == -1) {
            printf("%s answered (%s)\n", probe->name, strerror(errno));
        } else {
            printf("%s answered (%ld)\n", probe->name, result);
        }
    }
    return 0;
}
