// Screen fades: blocking transitions that run their own paced frames
// (z_fps_start, draw, z_fps_end) on the screen's pixels, sized by the width
// and height settings: from and to black, the cross-fade from another
// picture, and the growing and shrinking squares. Every buffer a fade
// allocates is freed before it returns; nothing is kept between calls.
#include "zel_pack_fade.h"

#include <cstdlib>
#include <cstring>

#include "internal/zel_pixel.h"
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

// Weight 256 gives the pixel back, 0 gives black.
inline Pixel scaled(Pixel p, int32_t a) {
    return static_cast<Pixel>((((z__blit_red8(p) * a) >> 11) << 11) |
                              (((z__blit_green8(p) * a) >> 10) << 5) |
                              ((z__blit_blue8(p) * a) >> 11));
}

// screen[i] = f(first[i], second[i]) for count pixels, f taking and giving
// words of pixels in lanes: a pixel on its own up to a pair boundary of the
// screen, then words (each picture read in one load where it lies on a pair
// boundary too, else pixel by pixel), then the pixels left.
template <class F>
void mapPixels(Pixel* screen, const Pixel* first, const Pixel* second, int32_t count, F f) {
    const auto one = [&](int32_t i) {
        screen[i] = static_cast<Pixel>(f(ZelPixelWord{first[i]}, ZelPixelWord{second[i]}));
    };
    int32_t i = 0;
    if (count > 1 && !z__blit_onPair(screen)) one(i++);
    const int32_t end = count - (count - i) % Z__PIXELS_PER_WORD;
    if (z__blit_onPair(first + i) && z__blit_onPair(second + i)) {
        for (; i < end; i += Z__PIXELS_PER_WORD)
            z__blit_storeWord(screen + i,
                              f(z__blit_loadWord(first + i), z__blit_loadWord(second + i)));
    } else {
        for (; i < end; i += Z__PIXELS_PER_WORD)
            z__blit_storeWord(screen + i,
                              f(z__blit_loadPixels(first + i), z__blit_loadPixels(second + i)));
    }
    for (; i < count; i++) one(i);
}

// The saved picture scaled by a into the screen, as pixel pairs; when the
// pixel count is odd the last pixel is left over and copied unscaled.
// Scaling a field f by a is (f * a) >> 8, the blitters' `a` blend of the
// pixel over black, so the pairs go a machine word at a time.
void scalePairs(const Pixel* saved, int32_t a) {
    const int32_t count = pixelCount(), paired = count & ~1;
    mapPixels(z_pixels, saved, saved, paired,
              [a](ZelPixelWord picture, ZelPixelWord) { return z__blit_blendWord(0, picture, a); });
    if (count & 1) z_pixels[count - 1] = saved[count - 1];
}

void scaleEach(const Pixel* saved, int32_t a) {
    for (int32_t i = 0; i < pixelCount(); i++) z_pixels[i] = scaled(saved[i], a);
}

using Scale = void (*)(const Pixel* saved, int32_t a);

// One frame per weight, from the first weight towards the other end of 0
// to 256, that end included: each draws the frame for its weight. Every
// weight lies in 0..256 (the step is 1 to 256), so the blends it feeds need
// no clamp of their own.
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

// Weight 256 shows the other picture, 0 the screen's own. Each component
// C8 + (((other's C8 - C8) * a) >> 8), narrowed back, is the field
// f + floor((other's f - f) * a / 256): the blitters' `a` blend of the other
// picture over the screen's own. So each frame blends the two pictures a
// machine word at a time, from a copy of the screen's picture: 2 bytes per
// pixel kept instead of six arrays of components and differences.
void drawCrossFade(const Pixel* own, const Pixel* other, int32_t a) {
    mapPixels(z_pixels, own, other, pixelCount(), [a](ZelPixelWord mine, ZelPixelWord theirs) {
        return z__blit_blendWord(mine, theirs, a);
    });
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
    Pixel* own = copyOfScreen();
    eachWeight(speed, kFullWeight, -1, [own, screen](int32_t a) { drawCrossFade(own, screen, a); });
    std::free(own);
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
