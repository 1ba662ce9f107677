// The screen's video side (the zel library, on SDL): the video surface, the
// screen module's start and stop hooks, and the presentation of a frame.
#pragma once
#include "zel_pack_screen.h"

struct SDL_Surface;

extern SDL_Surface* z_screen;

void z__screen_set();
void z__screen_free();
void z_screen_show();
