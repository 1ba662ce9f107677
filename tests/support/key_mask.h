// Shared by the tests of the event devices' key bits: a key mask filled as
// the kernel fills it (EVIOCGBIT), bit n of an array of unsigned longs, and
// what this system answers that query on a file that is no event device.
#pragma once
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/wiz/zel_wiz_events.h"

inline KeyBits maskOf(const std::vector<uint32_t>& codes) {
    KeyBits bits{};
    constexpr uint32_t kWord = 8 * sizeof(unsigned long);
    for (uint32_t code : codes) bits.words[code / kWord] |= 1ul << (code % kWord);
    return bits;
}

// The errno of the key query on a file that is no event device: ENOTTY
// from a kernel; ENOSYS under qemu-arm, which does not pass the event
// devices' requests on.
inline int keyQueryError() {
    FILE* file = tmpfile();
    KeyBits bits{};
    const int answer = ioctl(fileno(file), EVIOCGBIT(EV_KEY, sizeof bits.words), bits.words);
    const int error = answer < 0 ? errno : 0;
    fclose(file);
    return error;
}
