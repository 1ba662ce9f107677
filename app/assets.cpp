// The tool's asset tables. load fills them, unload frees the controls; the
// fonts and sprites belong to their framework modules.
#include "assets.h"

Input* controls[CONTROL_COUNT];
int32_t fonts[FONT_COUNT];
Sprite* sprites[SPRITE_COUNT];
