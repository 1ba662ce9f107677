// Drawing primitives into the current target: fill, clipped lines, the
// rough circle, solid, clamped and blended rectangles, and frames. Corners
// are inclusive; only lines clip and only the Safe forms clamp.
#pragma once
#include <cstdint>

#include "zel_pack_screen.h"

// Fills the target, four pixels at a time (a remainder of 1..3 stays).
void z_draw_fill(Pixel colour);
// A line from (x1, y1) to (x2, y2), both ends included, clipped to the target.
void z_draw_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Pixel colour);
// A 16-sided outline of the given radius centred on (x, y).
void z_draw_roughCircle(int32_t x, int32_t y, int32_t radius, Pixel colour);
// A filled rectangle from (x1, y1) to (x2, y2), not clipped.
void z_draw_rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Pixel colour);
// A filled rectangle with every coordinate clamped into the target.
void z_draw_rectangleSafe(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Pixel colour);
// Blends the colour (r, g, b 0..255) over the rectangle with weight
// alpha / 256 (0..256; a weight beyond acts as the nearer end), not clipped.
void z_draw_rectangleAlpha(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t r, int32_t g,
                           int32_t b, int32_t alpha);
// Mixes 25 % of the colour into the rectangle, not clipped.
void z_draw_rectangle25(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t r, int32_t g,
                        int32_t b);
// Mixes 50 % of the colour into the rectangle, not clipped.
void z_draw_rectangle50(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t r, int32_t g,
                        int32_t b);
// Mixes 75 % of the colour into the rectangle, not clipped.
void z_draw_rectangle75(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t r, int32_t g,
                        int32_t b);
// A frame whose four bands are t + 1 pixels thick, not clipped.
void z_draw_borderRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t t,
                            Pixel colour);
// The same frame with each band clamped into the target.
void z_draw_borderRectangleSafe(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t t,
                                Pixel colour);
