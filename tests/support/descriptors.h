// Shared by the tests of code that opens files: the lowest descriptor number
// free now, so a descriptor left open shows as a higher one afterwards.
#pragma once
#include <unistd.h>

inline int lowestFreeDescriptor() {
    const int fd = dup(STDIN_FILENO);
    close(fd);
    return fd;
}
