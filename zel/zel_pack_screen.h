// The frame buffer, SDL-free side: the drawing target every routine writes
// through, render targets, the presentation hook, the tear fix's rotated
// copy and the volume overlay. The video surface and presentation are in
// zel_pack_screen_sdl.h.
#pragma once
#include <cstdint>

// One RGB565 pixel: red in bits 11..15, green 5..10, blue 0..4.
using Pixel = uint16_t;

// The drawing target's pixels, row-major; normally the screen's.
extern Pixel* z_pixels;
// The target's width in pixels, also its row stride.
extern int32_t z_width;
// The target's height in pixels.
extern int32_t z_height;

// A presentation hook, called with its item.
using ScreenCallback = void (*)(void* item);
// The hook run at the start of every presentation (null: none).
extern ScreenCallback z_screen_customDraw;
// The item handed to the hook.
extern void* z_screen_customItem;

// Makes the given buffer the drawing target (for instance a sprite's pixels).
void z_screen_setTarget(Pixel* pixels, int32_t width, int32_t height);
// Makes the screen's own buffer the drawing target again.
void z_screen_resetTarget();
// Makes the current target's pixels the buffer resets return to (size kept).
void z__screen_switchFull();
// Sets the presentation hook and its item (null: none).
void z_screen_custom(ScreenCallback callback, void* item);

// Saves the given buffer as the screen's own target (the one reset returns
// to); the screen module calls it at set-up.
void z__screen_setHome(Pixel* pixels, int32_t width, int32_t height);
// The rotated copy of the tear fix: frame pixel (x, y) of a 320x240 frame
// goes to surface index (319 - x) * 240 + y.
void z_screen_rotateCopy(Pixel* dst, const Pixel* src);
// The volume overlay, drawn into the current target: a box along the left
// edge at rows 180..197 with a bar volume + 1 pixels long (volume 0..128).
void z_screen_drawVolume(int32_t volume);
