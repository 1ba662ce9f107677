// The screen's video side (the zel library, on SDL): the video surface, the
// screen module's start and stop hooks, and the presentation of a frame.
#pragma once
#include <cstdint>

#include "zel_pack_screen.h"

struct SDL_Surface;

// The 16-bit video surface (owned by SDL); null until a window is opened.
extern SDL_Surface* z_screen;

// Start hook: with window on, opens a width x height 16-bit surface titled
// "title version" (a PC's window caption) and makes it the target when its
// layout is the frame's own (RGB565, lines of width * 2 bytes); otherwise,
// or with fakeScreen or fixWizTear, a buffer of its own. Without a video
// mode it fails the start (z_app_failStart), z_screen null; so it does on
// a surface no frame can be shown on (not 2, 3 or 4 bytes a pixel).
void z__screen_set();
// Stop hook: unlocks the surface or frees the separate buffer.
void z__screen_free();
// Presents the frame: runs the hook, draws the volume overlay for 500 ms
// after a change, then copies (or converts, or rotates) the frame into the
// surface and flips it.
void z_screen_show();
// How frames reach SDL's surface, for the device's start report: "drawn
// straight into it", "copied into it whole", "copied into it row by row",
// "converted into it row by row" or "rotated into it (the tear fix)"; "not
// opened" before a screen was.
const char* z_screen_presentation();

// Opens a video mode as SDL_SetVideoMode does.
using VideoModeOpener = SDL_Surface* (*)(int width, int height, int bitsPerPixel, uint32_t flags);
// Test seam: opens the screen's video mode instead of SDL_SetVideoMode
// (null restores it), so that tests hand the screen surfaces of other
// layouts.
void z_screen_setVideoModeOpener(VideoModeOpener opener);
