// The frame buffer, SDL-free side: the drawing target every routine writes
// through, render targets, the presentation hook, the tear fix's rotated
// copy and the volume overlay. The video surface and presentation are in
// zel_pack_screen_sdl.h.
#pragma once
#include <cstdint>

using Pixel = uint16_t;

extern Pixel* z_pixels;
extern int32_t z_width;
extern int32_t z_height;

using ScreenCallback = void (*)(void* item);
extern ScreenCallback z_screen_customDraw;
extern void* z_screen_customItem;

void z_screen_setTarget(Pixel* pixels, int32_t width, int32_t height);
void z_screen_resetTarget();
void z__screen_switchFull();
void z_screen_custom(ScreenCallback callback, void* item);

// Saves the given buffer as the screen's own target (the one reset returns
// to); the screen module calls it at set-up.
void z__screen_setHome(Pixel* pixels, int32_t width, int32_t height);
// The rotated copy of the tear fix: frame pixel (x, y) of a 320x240 frame
// goes to surface index (319 - x) * 240 + y.
void z_screen_rotateCopy(Pixel* dst, const Pixel* src);
// The volume overlay, drawn into the current target.
void z_screen_drawVolume(int32_t volume);
