// Helpers shared by the fuzz targets: a scratch file that holds the current
// input for the readers that only take a path, and a check that stops the
// run (libFuzzer reports it as a crash with the input saved).
#pragma once
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace fuzz {

// Aborts with the broken expectation; the fuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                              \
    do {                                                                                   \
        if (!(condition)) {                                                                \
            fprintf(stderr, "check failed: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
            abort();                                                                       \
        }                                                                                  \
    } while (0)

// One temporary file per process, rewritten with each input; removed at exit.
inline const char* scratchFile(const uint8_t* data, size_t size) {
    static char path[] = "/tmp/kestrom-fuzz-XXXXXX";
    static const int fd = [] {
        int opened = mkstemp(path);
        FUZZ_CHECK(opened >= 0);
        atexit([] { unlink(path); });
        return opened;
    }();
    FUZZ_CHECK(ftruncate(fd, 0) == 0);
    size_t done = 0;
    while (done < size) {
        ssize_t wrote = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        FUZZ_CHECK(wrote > 0);
        done += static_cast<size_t>(wrote);
    }
    return path;
}

}  // namespace fuzz
