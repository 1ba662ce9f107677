// Drawing primitives into the current target: fill, clipped lines, the
// rough circle, solid, clamped and blended rectangles, and frames.
#pragma once
#include <cstdint>

#include "zel_pack_screen.h"

// Declares shape routines that paint into the buffer z_pixels, z_width and z_height currently
// describe, so redirecting the target redirects them too. Opaque shapes take a packed RGB565
// Pixel, blended ones separate r, g and b values.
void z_draw_fill(Pixel colour);
void z_draw_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Pixel colour);
void z_draw_roughCircle(int32_t x, int32_t y, int32_t radius, Pixel colour);
// Both corners are inclusive: the volume bar drawn from x 0 to volume is volume + 1 pixels long.
// The square fades cut x2 and y2 at width - 1 and height - 1 before calling this.
void z_draw_rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Pixel colour);
void z_draw_rectangleSafe(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Pixel colour);
void z_draw_rectangleAlpha(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t r, int32_t g,
                           int32_t b, int32_t alpha);
void z_draw_rectangle25(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t r, int32_t g,
                        int32_t b);
void z_draw_rectangle50(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t r, int32_t g,
                        int32_t b);
void z_draw_rectangle75(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t r, int32_t g,
                        int32_t b);
void z_draw_borderRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t t,
                            Pixel colour);
void z_draw_borderRectangleSafe(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t t,
                                Pixel colour);
