// The drawing target, SDL-free side: the globals every drawing routine
// writes through, render targets that redirect them into a sprite and back,
// the presentation hook, the tear fix's rotated copy and the volume
// overlay. Owns the saved screen target; the pixels belong to others.
#include "zel_pack_screen.h"

#include <bit>
#include <cstring>

#include "internal/zel_pixel.h"
#include "zel_pack_draw.h"

Pixel* z_pixels = nullptr;
int32_t z_width = 0;
int32_t z_height = 0;
ScreenCallback z_screen_customDraw = nullptr;
void* z_screen_customItem = nullptr;

namespace {

// The screen's own target, which every reset returns to.
Pixel* z__pixels2 = nullptr;
int32_t z__width2 = 0;
int32_t z__height2 = 0;

// The tear fix always works on a 320x240 frame, whatever the settings say.
constexpr int32_t kFrameWidth = 320;
constexpr int32_t kFrameHeight = 240;

constexpr Pixel kVolumeBorder = 0xFCED;
constexpr Pixel kVolumeBar = 0xFAA0;
constexpr int32_t kVolumeRight = 133;  // right border column of the box
constexpr int32_t kVolumeTop = 180;  // top border row
constexpr int32_t kVolumeBottom = 197;  // bottom border row

void row(int32_t y, int32_t x1, int32_t x2, Pixel colour) {
    for (int32_t x = x1; x <= x2; x++) z_pixels[y * z_width + x] = colour;
}

void column(int32_t x, int32_t y1, int32_t y2, Pixel colour) {
    for (int32_t y = y1; y <= y2; y++) z_pixels[y * z_width + x] = colour;
}

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// Two neighbouring pixels as one word, in memory order: one load or store
// where both buffers lie on 4-byte boundaries (kOnPairs), else pixel by
// pixel.
template <bool kOnPairs>
inline uint32_t loadPair(const Pixel* p) {
    return kOnPairs ? z__blit_loadWord<uint32_t>(p) : z__blit_loadPixels<uint32_t>(p);
}
template <bool kOnPairs>
inline void storePair(Pixel* p, uint32_t pair) {
    if constexpr (kOnPairs) {
        z__blit_storeWord(p, pair);
    } else {
        p[kLittleEndian ? 0 : 1] = static_cast<Pixel>(pair);
        p[kLittleEndian ? 1 : 0] = static_cast<Pixel>(pair >> 16);
    }
}

// The first pixels of pairs a and b as one pair, and their second pixels;
// which half of a word is first depends on the byte order.
inline uint32_t firsts(uint32_t a, uint32_t b) {
    return kLittleEndian ? (a & 0xFFFF) | (b << 16) : (a & 0xFFFF0000) | (b >> 16);
}
inline uint32_t seconds(uint32_t a, uint32_t b) {
    return kLittleEndian ? (a >> 16) | (b & 0xFFFF0000) : (a << 16) | (b & 0xFFFF);
}

// Frame rows per band of the rotated copy.
constexpr int32_t kBand = 16;
static_assert(kFrameHeight % kBand == 0 && kBand % 2 == 0 && kFrameWidth % 2 == 0,
              "2 x 2 blocks cover the frame");

}  // namespace

void z__screen_setHome(Pixel* pixels, int32_t width, int32_t height) {
    z__pixels2 = pixels;
    z__width2 = width;
    z__height2 = height;
    z_screen_resetTarget();
}

void z_screen_setTarget(Pixel* pixels, int32_t width, int32_t height) {
    z_pixels = pixels;
    z_width = width;
    z_height = height;
}

// Targets do not nest: a reset always goes back to the saved screen.
void z_screen_resetTarget() { z_screen_setTarget(z__pixels2, z__width2, z__height2); }

// The current target's pixels become the buffer later resets return to; the
// saved size stays.
void z__screen_switchFull() { z__pixels2 = z_pixels; }

void z_screen_custom(ScreenCallback callback, void* item) {
    z_screen_customDraw = callback;
    z_screen_customItem = item;
}

namespace {

// Writes the portrait surface in bands of kBand frame rows, 2 x 2 pixels at
// a time: the pairs at column x of rows y and y + 1 are read as two words
// and written as two words, the pixels of column x to one surface line and
// those of column x + 1 to the line before it. For each column pair the
// band fills kBand neighbouring pixels of two surface lines, while the
// reads walk the band's rows in order. The surface and the frame are
// separate buffers.
template <bool kOnPairs>
void rotateCopy(Pixel* __restrict dst, const Pixel* __restrict src) {
    for (int32_t top = 0; top < kFrameHeight; top += kBand) {
        const Pixel* band = src + top * kFrameWidth;
        for (int32_t x = 0; x < kFrameWidth; x += 2) {
            Pixel* line = dst + (kFrameWidth - 1 - x) * kFrameHeight + top;  // frame column x
            Pixel* next = line - kFrameHeight;  // frame column x + 1
            for (int32_t k = 0; k < kBand; k += 2) {
                const uint32_t upper = loadPair<kOnPairs>(band + k * kFrameWidth + x);
                const uint32_t lower = loadPair<kOnPairs>(band + (k + 1) * kFrameWidth + x);
                storePair<kOnPairs>(line + k, firsts(upper, lower));
                storePair<kOnPairs>(next + k, seconds(upper, lower));
            }
        }
    }
}

}  // namespace

void z_screen_rotateCopy(Pixel* __restrict dst, const Pixel* __restrict src) {
    if (z__blit_onPair(dst) && z__blit_onPair(src))
        rotateCopy<true>(dst, src);
    else
        rotateCopy<false>(dst, src);
}

// A black box along the left edge, outlined at the top, bottom and right,
// holding a bar volume + 1 pixels long.
void z_screen_drawVolume(int32_t volume) {
    z_draw_rectangle(0, kVolumeTop + 1, kVolumeRight, kVolumeBottom, 0);
    row(kVolumeTop, 0, kVolumeRight, kVolumeBorder);
    row(kVolumeBottom, 0, kVolumeRight, kVolumeBorder);
    column(kVolumeRight, kVolumeTop + 1, kVolumeBottom, kVolumeBorder);
    z_draw_rectangle(0, 186, volume, 192, kVolumeBar);
}
