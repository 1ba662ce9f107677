// Drawing primitives: shapes painted straight into the current target
// (z_pixels, z_width, z_height): the whole-target fill, clipped lines and
// the rough circle built from them, solid, clamped and blended rectangles,
// and frames. Nothing here allocates or keeps state between calls.
#include "zel_pack_draw.h"

#include <cstdlib>

#include "internal/zel_pixel.h"
#include "zel_pack_fix.h"

namespace {

inline Pixel* rowAt(int32_t y) { return z_pixels + y * z_width; }

// Paints columns x1 to x2 of one row; a reversed span paints nothing.
void paintRow(Pixel* row, int32_t x1, int32_t x2, Pixel colour) {
    z__blit_paint(row + x1, x2 - x1 + 1, colour);
}

inline int32_t clamp(int32_t v, int32_t lowest, int32_t highest) {
    return v < lowest ? lowest : (v > highest ? highest : v);
}

// Replaces every pixel of the rectangle by blend(old 8-bit component,
// colour component) taken component by component.
template <class Blend>
void blendRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t r, int32_t g, int32_t b,
                    Blend blend) {
    for (int32_t y = y1; y <= y2; y++) {
        Pixel* row = rowAt(y);
        for (int32_t x = x1; x <= x2; x++) {
            const Pixel p = row[x];
            row[x] = z__blit_pack(blend(z__blit_red8(p), r), blend(z__blit_green8(p), g),
                                  blend(z__blit_blue8(p), b));
        }
    }
}

// The four bands of a frame, each painted through paint(x1, y1, x2, y2).
// The side bands cover only the rows between the top and bottom bands, so
// they paint nothing when those bands meet.
template <class Paint>
void paintBorder(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t t, Paint paint) {
    paint(x1, y1, x2, y1 + t);
    paint(x1, y2 - t, x2, y2);
    paint(x1, y1 + t, x1 + t, y2 - t);
    paint(x2 - t, y1 + t, x2, y2 - t);
}

struct Line {
    int32_t x1, y1, x2, y2;
};

inline bool inside(int32_t x, int32_t y) { return x >= 0 && x < z_width && y >= 0 && y < z_height; }

// The end a clipping step moves: the first when pickFirst, else the second.
inline void pick(Line& l, bool pickFirst, int32_t*& x, int32_t*& y) {
    x = pickFirst ? &l.x1 : &l.x2;
    y = pickFirst ? &l.y1 : &l.y2;
}

// One clipping step: moves at most one end onto the target's edge along the
// line and returns 1 when it did; returns 0 when nothing is left to do,
// with outside set when the line misses the target.
int32_t _z_draw_lineClipper(Line& l, int32_t& outside) {
    const int32_t w = z_width, h = z_height;
    if (inside(l.x1, l.y1) && inside(l.x2, l.y2)) return 0;
    if ((l.x1 < 0 && l.x2 < 0) || (l.x1 >= w && l.x2 >= w) || (l.y1 < 0 && l.y2 < 0) ||
        (l.y1 >= h && l.y2 >= h)) {
        outside = 1;
        return 0;
    }
    if (l.x1 == l.x2) {
        l.y1 = clamp(l.y1, 0, h - 1);
        l.y2 = clamp(l.y2, 0, h - 1);
        return 0;
    }
    if (l.y1 == l.y2) {
        l.x1 = clamp(l.x1, 0, w - 1);
        l.x2 = clamp(l.x2, 0, w - 1);
        return 0;
    }
    // dy/dx in 8.8 fixed point, truncated toward zero.
    const int32_t g = ((l.y1 - l.y2) << 16) / ((l.x1 - l.x2) << 8);
    int32_t *x, *y;
    if (l.x1 < 0 || l.x2 < 0) {
        pick(l, l.x1 < l.x2, x, y);
        *y += (-*x * g) >> 8;
        *x = 0;
        return 1;
    }
    if (l.x1 >= w || l.x2 >= w) {
        pick(l, l.x1 > l.x2, x, y);
        *y += ((w - 1 - *x) * g) >> 8;
        *x = w - 1;
        return 1;
    }
    // A slope that truncates to 0 rises less than a row per 256 columns:
    // the line counts as horizontal here, so its end only moves onto the
    // edge row.
    if (l.y1 < 0 || l.y2 < 0) {
        pick(l, l.y1 < l.y2, x, y);
        if (g != 0) *x += ((-*y << 16) / g) >> 8;
        *y = 0;
        return 1;
    }
    if (l.y1 >= h || l.y2 >= h) {
        pick(l, l.y1 > l.y2, x, y);
        if (g != 0) *x += (((h - 1 - *y) << 16) / g) >> 8;
        *y = h - 1;
        return 1;
    }
    return 0;
}

// Bresenham's walk from the first end to the second, both included.
void walkLine(const Line& l, Pixel colour) {
    const int32_t dx = std::abs(l.x2 - l.x1), dy = std::abs(l.y2 - l.y1);
    const int32_t sx = l.x2 > l.x1 ? 1 : -1, sy = l.y2 > l.y1 ? 1 : -1;
    const bool alongX = dx >= dy;
    const int32_t longer = alongX ? dx : dy, shorter = alongX ? dy : dx;
    int32_t err = longer >> 1;
    int32_t x = l.x1, y = l.y1;
    for (int32_t i = 0; i <= longer; i++) {
        rowAt(y)[x] = colour;
        err += shorter;
        if (err >= longer) {
            err -= longer;
            if (alongX)
                y += sy;
            else
                x += sx;
        }
        if (alongX)
            x += sx;
        else
            y += sy;
    }
}

}  // namespace

// Four pixels at a time from the first: a pixel count that is not a
// multiple of 4 leaves the last 1 to 3 pixels as they were.
void z_draw_fill(Pixel colour) { z__blit_paint(z_pixels, (z_width * z_height) / 4 * 4, colour); }

void z_draw_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Pixel colour) {
    Line l{x1, y1, x2, y2};
    int32_t outside = 0;
    while (_z_draw_lineClipper(l, outside)) {}
    if (outside) return;
    if (l.x1 == l.x2) {
        const int32_t top = l.y1 < l.y2 ? l.y1 : l.y2, bottom = l.y1 < l.y2 ? l.y2 : l.y1;
        for (int32_t y = top; y <= bottom; y++) rowAt(y)[l.x1] = colour;
    } else if (l.y1 == l.y2) {
        paintRow(rowAt(l.y1), l.x1 < l.x2 ? l.x1 : l.x2, l.x1 < l.x2 ? l.x2 : l.x1, colour);
    } else {
        walkLine(l, colour);
    }
}

// Sixteen segments through the points at 0, 22.5 and 45 degrees of the
// first octant, mirrored across both axes and the diagonal.
void z_draw_roughCircle(int32_t x, int32_t y, int32_t radius, Pixel colour) {
    constexpr int32_t kSteps[3] = {0, 16, 32};
    int32_t px[3], py[3];
    for (int32_t i = 0; i < 3; i++) {
        px[i] = (radius * z_fix8_Cos[kSteps[i]]) >> 8;
        py[i] = (radius * z_fix8_Sin[kSteps[i]]) >> 8;
    }
    for (int32_t sx = -1; sx <= 1; sx += 2) {
        for (int32_t sy = -1; sy <= 1; sy += 2) {
            for (int32_t i = 0; i < 2; i++) {
                z_draw_line(x + sx * px[i], y + sy * py[i], x + sx * px[i + 1], y + sy * py[i + 1],
                            colour);
                z_draw_line(x + sx * py[i], y + sy * px[i], x + sx * py[i + 1], y + sy * px[i + 1],
                            colour);
            }
        }
    }
}

void z_draw_rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Pixel colour) {
    for (int32_t y = y1; y <= y2; y++) paintRow(rowAt(y), x1, x2, colour);
}

// Clamping, not clipping: a rectangle beside the target still paints its
// edge column or row.
void z_draw_rectangleSafe(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Pixel colour) {
    const int32_t right = z_width - 1, bottom = z_height - 1;
    z_draw_rectangle(clamp(x1, 0, right), clamp(y1, 0, bottom), clamp(x2, 0, right),
                     clamp(y2, 0, bottom), colour);
}

// The weight is held to 0..256, as the blitters hold theirs.
void z_draw_rectangleAlpha(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t r, int32_t g,
                           int32_t b, int32_t alpha) {
    const int32_t weight = z__blit_clampWeight(alpha);
    blendRectangle(x1, y1, x2, y2, r, g, b,
                   [weight](int32_t c8, int32_t v) { return c8 + (((v - c8) * weight) >> 8); });
}

void z_draw_rectangle25(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t r, int32_t g,
                        int32_t b) {
    blendRectangle(x1, y1, x2, y2, r, g, b,
                   [](int32_t c8, int32_t v) { return ((c8 + v) >> 2) + (c8 >> 1); });
}

void z_draw_rectangle50(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t r, int32_t g,
                        int32_t b) {
    blendRectangle(x1, y1, x2, y2, r, g, b, [](int32_t c8, int32_t v) { return (c8 + v) >> 1; });
}

void z_draw_rectangle75(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t r, int32_t g,
                        int32_t b) {
    blendRectangle(x1, y1, x2, y2, r, g, b,
                   [](int32_t c8, int32_t v) { return ((v >> 1) + (v >> 2)) + (c8 >> 2); });
}

void z_draw_borderRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t t,
                            Pixel colour) {
    paintBorder(x1, y1, x2, y2, t, [colour](int32_t a, int32_t b, int32_t c, int32_t d) {
        z_draw_rectangle(a, b, c, d, colour);
    });
}

void z_draw_borderRectangleSafe(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t t,
                                Pixel colour) {
    paintBorder(x1, y1, x2, y2, t, [colour](int32_t a, int32_t b, int32_t c, int32_t d) {
        z_draw_rectangleSafe(a, b, c, d, colour);
    });
}
