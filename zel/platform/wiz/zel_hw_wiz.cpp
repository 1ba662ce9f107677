// Hardware hooks on the GP2X Wiz: shell commands through system(), the
// device-node probe by opening the node for reading and writing (the
// kernel module and firmware menu are the target's, zel_target.h).
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "zel_platform.h"

// The command's outcome is not examined by the caller.
void z__platform_run(const char* command) {
    int status = system(command);
    (void)status;
}

int32_t z__platform_probe(const char* path) {
    int fd = open(path, O_RDWR);
    if (fd < 0) return 0;
    close(fd);
    return 1;
}
