// The screen's video side (the zel library, on SDL): the video surface, the
// screen module's start and stop hooks, and the presentation of a frame.
#pragma once
#include "zel_pack_screen.h"

struct SDL_Surface;

// The 16-bit video surface (owned by SDL); null until a window is opened.
extern SDL_Surface* z_screen;

// Start hook: with window on, opens a width x height 16-bit surface titled
// "title version" (a PC's window caption) and makes it (or, with fakeScreen
// or fixWizTear, a buffer of its own) the target. Without a video mode it
// fails the start (z_app_failStart), z_screen null.
void z__screen_set();
// Stop hook: unlocks the surface or frees the separate buffer.
void z__screen_free();
// Presents the frame: runs the hook, draws the volume overlay for 500 ms
// after a change, then copies or flips the frame to the surface.
void z_screen_show();
