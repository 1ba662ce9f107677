// The tear fix on a PC: there is no Wiz frame-buffer device to reconfigure,
// so the request does nothing and only the rotated copy remains.
#include "zel_platform.h"

void z__platform_tearFix() {}
