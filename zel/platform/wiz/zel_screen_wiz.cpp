// The screen on the GP2X Wiz: SDL's frame-buffer driver set up for a device
// without a mouse, and the tear fix, one request to the frame-buffer device
// that switches the panel to the portrait scan-out the rotated copy writes.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>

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

// SDL 1.2's frame-buffer driver fails the video mode when it cannot open a
// mouse unless SDL_NOMOUSE is set, and the Wiz has none; its device is
// named rather than left to SDL's default. A value already in the
// environment wins (SDL_VIDEODRIVER=dummy, say, is left alone).
void z__platform_chooseVideo() {
    setenv("SDL_NOMOUSE", "1", 0);
    setenv("SDL_FBDEV", Z__WIZ_FRAME_BUFFER, 0);
}
