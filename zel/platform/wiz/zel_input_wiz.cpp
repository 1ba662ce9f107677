// Input on the GP2X Wiz: its 18 buttons, which arrive as SDL's joystick 0
// button numbers, and the Wiz's volume controls.
#include "zel_platform.h"
#include "zel_wiz_facts.h"

void z__platform_registerButtons(List* registry) { z__wiz_registerButtons(registry); }

const VolumeBindings& z__platform_volumeBindings() { return z__wiz_volumeBindings; }
