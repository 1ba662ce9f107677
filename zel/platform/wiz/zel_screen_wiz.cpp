// The screen on the GP2X Wiz: SDL's frame-buffer driver set up for a device
// without a mouse or a terminal, and the tear fix, one request to the frame-buffer device
// that switches the panel to the portrait scan-out the rotated copy writes.
#include <fcntl.h>
#include <signal.h>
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

// SDL 1.2's frame-buffer driver fails the video mode when it cannot open a
// mouse unless SDL_NOMOUSE is set, and the Wiz has none; its device is
// named rather than left to SDL's default. A value already in the
// environment wins (SDL_VIDEODRIVER=dummy, say, is left alone).
// The driver's keyboard set-up gives up the controlling terminal, and a
// session leader that does so gets SIGHUP, which would end the program
// without a word right after SDL's start (and, at its end, before the
// firmware menu is back). The program has no terminal a user could hang
// up, so the signal is ignored for the whole run, from here to the
// hand-off; SIGTERM and SIGINT still end it, with its normal shut-down.
void z__platform_chooseVideo() {
    z__platform_setDefaultEnvironment("SDL_NOMOUSE", "1");
    z__platform_setDefaultEnvironment("SDL_FBDEV", Z__WIZ_FRAME_BUFFER);
    z__platform_ignoreSignal(SIGHUP);
}
