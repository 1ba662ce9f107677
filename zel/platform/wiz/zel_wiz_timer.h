// The GP2X Wiz's timer block reached through a memory device. Built on both
// platforms: the device's clock maps "/dev/mem"; a PC's tests hand the
// mapping paths that cannot be mapped.
#pragma once
#include <cstdint>

// The Wiz's timer block as mapped from a memory device: the descriptor and
// the block's first register (0x20000 bytes from physical 0xC0000000), or
// -1 and null when it could not be mapped.
struct TimerMap {
    int fd;
    volatile uint32_t* regs;
};
// Opens the memory device at path for reading and writing and maps the
// timer block. When the path does not open, is not a character device or
// does not map, nothing stays open, one log line says why and that the
// monotonic clock stands in, and the result is {-1, null}. Only the
// device's clock gives it "/dev/mem".
TimerMap z__wiz_mapTimer(const char* path);
