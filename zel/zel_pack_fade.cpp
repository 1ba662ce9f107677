// Screen fades: blocking transitions that run their own paced frames
// (z_fps_start, draw, z_fps_end) on the screen's pixels, sized by the width
// and height settings: from and to black, the cross-fade from another
// picture, and the growing and shrinking squares. Every buffer a fade
// allocates is freed before it returns; nothing is kept between calls.
#include "zel_pack_fade.h"

#include <cstdlib>
#include <cstring>

#include "zel_app_settings.h"
#include "zel_pack_draw.h"
#include "zel_pack_fps.h"
#include "zel_pack_mem.h"

namespace {

constexpr int32_t kFullWeight = 256;
constexpr int32_t kLargestShift = 8;  // step 1: the slowest fade
constexpr int32_t kCell = 20;
constexpr int32_t kSquaresOnFrames = 21;
constexpr int32_t kSquaresOffFrames = 19;

int32_t pixelCount() { return zelSet.width * zelSet.height; }

// The weight step for a speed at the configured rate. A shift outside 0 to
// 8 would give step 0, a fade that never ends (or an undefined shift), so
// it is held to that range.
int32_t weightStep(int32_t speed) {
    int32_t shift = speed + zelSet.fps / 60 + 1;
    if (shift < 0) shift = 0;
    if (shift > kLargestShift) shift = kLargestShift;
    return kFullWeight >> shift;
}

Pixel* copyOfScreen() {
    Pixel* copy = static_cast<Pixel*>(z_mem_alloc(sizeof(Pixel) * pixelCount()));
    std::memcpy(copy, z_pixels, sizeof(Pixel) * pixelCount());
    return copy;
}

inline int32_t red8(Pixel p) { return (p >> 11) << 3; }
inline int32_t green8(Pixel p) { return ((p >> 5) & 63) << 2; }
inline int32_t blue8(Pixel p) { return (p & 31) << 3; }

// Weight 256 gives the pixel back, 0 gives black.
inline Pixel scaled(Pixel p, int32_t a) {
    return static_cast<Pixel>((((red8(p) * a) >> 11) << 11) | (((green8(p) * a) >> 10) << 5) |
                              ((blue8(p) * a) >> 11));
}

// The saved picture scaled by a into the screen, two pixels per 32-bit
// word; an odd last pixel is copied unscaled.
void scalePairs(const Pixel* saved, int32_t a) {
    const int32_t count = pixelCount();
    for (int32_t i = 0; i + 1 < count; i += 2) {
        uint32_t pair;
        std::memcpy(&pair, saved + i, sizeof pair);
        pair = scaled(static_cast<Pixel>(pair), a) |
               (static_cast<uint32_t>(scaled(static_cast<Pixel>(pair >> 16), a)) << 16);
        std::memcpy(z_pixels + i, &pair, sizeof pair);
    }
    if (count & 1) z_pixels[count - 1] = saved[count - 1];
}

void scaleEach(const Pixel* saved, int32_t a) {
    for (int32_t i = 0; i < pixelCount(); i++) z_pixels[i] = scaled(saved[i], a);
}

using Scale = void (*)(const Pixel* saved, int32_t a);

// One frame per weight, from the first weight towards the other end of 0
// to 256, that end included: each draws the frame for its weight.
template <class Draw>
void eachWeight(int32_t speed, int32_t first, int32_t direction, Draw draw) {
    const int32_t step = weightStep(speed) * direction;
    for (int32_t a = first; a >= 0 && a <= kFullWeight; a += step) {
        z_fps_start();
        draw(a);
        z_fps_end();
    }
}

void brightness(int32_t speed, int32_t first, int32_t direction, Scale scale) {
    Pixel* saved = copyOfScreen();
    eachWeight(speed, first, direction, [saved, scale](int32_t a) { scale(saved, a); });
    std::free(saved);
}

// The 8-bit components of the screen's picture and their differences to
// the other picture, made once so each frame is three products per pixel.
struct CrossFade {
    int32_t* block;
    int32_t *r8, *g8, *b8, *dr, *dg, *db;
};

CrossFade prepareCrossFade(const Pixel* from) {
    const int32_t count = pixelCount();
    CrossFade f;
    f.block = static_cast<int32_t*>(z_mem_alloc(sizeof(int32_t) * 6 * count));
    int32_t** arrays[6] = {&f.r8, &f.g8, &f.b8, &f.dr, &f.dg, &f.db};
    for (int32_t k = 0; k < 6; k++) *arrays[k] = f.block + k * count;
    for (int32_t i = 0; i < count; i++) {
        const Pixel p = z_pixels[i], q = from[i];
        f.r8[i] = red8(p);
        f.g8[i] = green8(p);
        f.b8[i] = blue8(p);
        f.dr[i] = red8(q) - f.r8[i];
        f.dg[i] = green8(q) - f.g8[i];
        f.db[i] = blue8(q) - f.b8[i];
    }
    return f;
}

// Weight 256 shows the other picture, 0 the screen's own.
void drawCrossFade(const CrossFade& f, int32_t a) {
    for (int32_t i = 0; i < pixelCount(); i++) {
        const int32_t r = f.r8[i] + ((f.dr[i] * a) >> 8);
        const int32_t g = f.g8[i] + ((f.dg[i] * a) >> 8);
        const int32_t b = f.b8[i] + ((f.db[i] * a) >> 8);
        z_pixels[i] = static_cast<Pixel>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
    }
}

// A square of half-size b centred in every 20-pixel cell; squares of a
// last, partial row or column of cells are cut at the screen's edge.
void paintSquares(int32_t b, Pixel colour) {
    const int32_t right = zelSet.width - 1, bottom = zelSet.height - 1;
    for (int32_t row = 0; row < zelSet.height; row += kCell) {
        for (int32_t col = 0; col < zelSet.width; col += kCell) {
            const int32_t x2 = col + kCell / 2 - 1 + b, y2 = row + kCell / 2 - 1 + b;
            z_draw_rectangle(col + kCell / 2 - b, row + kCell / 2 - b, x2 < right ? x2 : right,
                             y2 < bottom ? y2 : bottom, colour);
        }
    }
}

}  // namespace

void z_fade_fromBlack(int32_t speed) { brightness(speed, 0, 1, scalePairs); }
void z_fade_toBlack(int32_t speed) { brightness(speed, kFullWeight, -1, scalePairs); }
void z_fade_fromBlackOld(int32_t speed) { brightness(speed, 0, 1, scaleEach); }
void z_fade_toBlackOld(int32_t speed) { brightness(speed, kFullWeight, -1, scaleEach); }

void z_fade_screens(const Pixel* screen, int32_t speed) {
    const CrossFade f = prepareCrossFade(screen);
    eachWeight(speed, kFullWeight, -1, [&f](int32_t a) { drawCrossFade(f, a); });
    std::free(f.block);
}

void z_fade_screensOld(const Pixel* screen, int32_t speed) { z_fade_screens(screen, speed); }

void z_fade_squaresOn(Pixel colour) {
    for (int32_t k = 1; k <= kSquaresOnFrames; k++) {
        z_fps_start();
        paintSquares(k >> 1, colour);
        z_fps_end();
    }
    // Hold the covered screen for a tenth of a second.
    for (int32_t k = 0; k < zelSet.fps / 10; k++) {
        z_fps_start();
        z_fps_end();
    }
}

void z_fade_squaresOff(Pixel colour) {
    Pixel* saved = copyOfScreen();
    for (int32_t k = 1; k <= kSquaresOffFrames; k++) {
        z_fps_start();
        paintSquares((kSquaresOnFrames - k) >> 1, colour);
        z_fps_end();
        std::memcpy(z_pixels, saved, sizeof(Pixel) * pixelCount());
    }
    std::free(saved);
}
