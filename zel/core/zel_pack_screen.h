// The frame buffer, SDL-free side: the drawing target every routine writes
// through, render targets, the presentation hook, the tear fix's rotated
// copy, the copy of a frame into a surface of any layout and the volume
// overlay. The video surface and presentation are in zel_pack_screen_sdl.h.
#pragma once
#include <cstdint>

#include "zel_pixel_type.h"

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
// Where a frame is presented: a surface's bytes per pixel (2, 3 or 4), its
// line length in bytes and its colour masks (alpha 0: none).
struct SurfaceLayout {
    int32_t bytesPerPixel;
    int32_t pitch;
    uint32_t red;
    uint32_t green;
    uint32_t blue;
    uint32_t alpha;
};
// How a frame reaches a surface of a given layout.
enum class FrameCopy : int32_t {
    Whole,  // the frame's own layout: one copy of every byte
    Rows,  // RGB565 with longer lines: each row copied
    Pixels,  // another format: each pixel converted
    None,  // a layout no frame can be presented to
};
// The copy of a width-pixel RGB565 frame into a surface of one layout, made
// once: how, and for a conversion the surface bits of each component's
// value.
struct FrameConverter {
    FrameCopy copy;
    SurfaceLayout layout;
    int32_t width;
    uint32_t red[32];
    uint32_t green[64];
    uint32_t blue[32];
    uint32_t opaque;  // the alpha bits, all set
};
// The screen's own layout for a frame width pixels wide: RGB565 in lines of
// width * 2 bytes.
SurfaceLayout z_screen_frameLayout(int32_t width);
// The converter for width-pixel frames into a surface of that layout. Each
// component is cut or widened by a shift (RGB565's white is 0xF8, 0xFC,
// 0xF8 in 8-bit components, as SDL's own conversions give); alpha, where
// the surface has it, is opaque. A layout that is not 2, 3 or 4 bytes a
// pixel, whose lines are too short for the frame or whose masks are not
// runs of bits within the pixel gets FrameCopy::None.
FrameConverter z_screen_makeConverter(const SurfaceLayout& layout, int32_t width);
// Presents a frame of height rows into dst (the surface's first line)
// through the converter; the bytes past each row's pixels are not touched.
void z_screen_copyFrame(void* dst, const FrameConverter& converter, const Pixel* src,
                        int32_t height);

// The volume overlay, drawn into the current target: a box along the left
// edge at rows 180..197 with a bar volume + 1 pixels long (volume 0..128).
void z_screen_drawVolume(int32_t volume);
