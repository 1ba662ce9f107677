// The tear fix on the GP2X Wiz: one request to the frame-buffer device that
// switches the panel to the portrait scan-out the rotated copy writes.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "zel_platform.h"
#include "zel_wiz_device.h"

namespace {

// Direction write, 8-byte argument, type 'D', number 90.
constexpr unsigned long kTearFixRequest = 0x4008445A;

}  // namespace

// Failures of the open and the request are ignored: presentation uses the
// rotated copy regardless.
void z__platform_tearFix() {
    uint32_t argument[2] = {6, 0};
    const int fd = open(Z__WIZ_FRAME_BUFFER, O_RDWR);
    if (fd < 0) return;
    ioctl(fd, kTearFixRequest, argument);
    close(fd);
}

// The device's SDL has the one driver for its panel: nothing to choose.
void z__platform_chooseVideo() {}
