// Hardware hooks on the GP2X Wiz: shell commands through system(), the
// device-node probe by opening the node for reading and writing, and the
// Wiz's own kernel module and firmware menu.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "zel_platform.h"
#include "zel_wiz_facts.h"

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

const KernelModule& z__platform_kernelModule() { return z__wiz_mmuHack; }

const FirmwareMenu& z__platform_firmwareMenu() { return z__wiz_firmwareMenu; }
