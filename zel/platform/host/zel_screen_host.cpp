// The screen on a PC: there is no Wiz frame-buffer device to reconfigure, so
// the tear fix's request does nothing and only the rotated copy remains; the
// screen is an X11 window unless SDL_VIDEODRIVER names another driver.
#include "zel_platform.h"

void z__platform_tearFix() {}

// A PC shows the screen in a window; the other drivers SDL would try by
// itself when no display is there are the frame-buffer console and a
// terminal, neither of them the program's to take over.
void z__platform_chooseVideo() { z__platform_setDefaultEnvironment("SDL_VIDEODRIVER", "x11"); }
