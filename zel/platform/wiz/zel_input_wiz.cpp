// Input on the GP2X Wiz: the 18 device buttons are all there is, so the
// platform adds nothing to the registry.
#include "zel_platform.h"

void z__platform_registerKeys(List*) {}
