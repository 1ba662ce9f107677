// Pixel arithmetic the framework's drawing modules share (blitters,
// primitives, fonts, fades, image files): packing 8-bit components into an
// RGB565 Pixel, the 8-bit expansion of its fields, and the helpers of the
// loops that work a machine word of pixels at a time. Internal to zel: no
// public header includes it.
#pragma once
#include <cstdint>
#include <cstring>

#include "zel_pack_screen.h"

// Packs 8-bit red, green and blue into a Pixel: ((r >> 3) << 11) |
// ((g >> 2) << 5) | (b >> 3) with arithmetic shifts, cut to 16 bits.
constexpr Pixel z__blit_pack(int32_t r, int32_t g, int32_t b) {
    return static_cast<Pixel>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

// A blend weight held to 0..256: every routine that takes one holds it so
// on entry, so a weight outside the range acts as the nearer end on every
// path (word loops and pixel loops alike) and no product overflows.
constexpr int32_t z__blit_clampWeight(int32_t alpha) {
    return alpha < 0 ? 0 : (alpha > 256 ? 256 : alpha);
}

// The 8-bit expansion of a Pixel's fields: low bits zero, no replication.
// Red 0..248.
inline int32_t z__blit_red8(Pixel p) { return (p >> 11) << 3; }
// Green 0..252.
inline int32_t z__blit_green8(Pixel p) { return ((p >> 5) & 63) << 2; }
// Blue 0..248.
inline int32_t z__blit_blue8(Pixel p) { return (p & 31) << 3; }

// Pixel loops that work a machine word at a time: neighbouring pixels in
// one word, in memory order, two on the Wiz and four on a 64-bit PC. Every
// word operation treats the word's 16-bit lanes alike, so the byte order
// does not matter.
using ZelPixelWord = uintptr_t;
// Pixels per word: 2 on the Wiz, 4 on a 64-bit PC.
constexpr int32_t Z__PIXELS_PER_WORD = sizeof(ZelPixelWord) / sizeof(Pixel);

// The word of pixels starting at p, which need not be aligned.
inline ZelPixelWord z__blit_loadWord(const Pixel* p) {
    ZelPixelWord word;
    std::memcpy(&word, p, sizeof word);
    return word;
}
// Stores a word of pixels at p, which need not be aligned.
inline void z__blit_storeWord(Pixel* p, ZelPixelWord word) { std::memcpy(p, &word, sizeof word); }

// The 16-bit value in every lane of a word.
constexpr ZelPixelWord z__blit_inLanes(uint16_t value) {
    ZelPixelWord word = 0;
    for (int32_t i = 0; i < Z__PIXELS_PER_WORD; ++i) word = (word << 16) | value;
    return word;
}

// The blitters' `a` blend of every pixel of `over` onto the pixel of
// `under` in the same lane, exact for alpha 0 to 256. Since the 8-bit
// expansion's low bits are zero, d8 + (((s8 - d8) * alpha) >> 8) packed
// back is d + floor((s - d) * alpha / 256) on each 5- or 6-bit field, that
// is (s * alpha + d * (256 - alpha)) >> 8: no negative terms, and at most
// 63 * 256 per lane, so one channel of every pixel goes through one product
// without the lanes carrying into each other.
inline ZelPixelWord z__blit_blendWord(ZelPixelWord under, ZelPixelWord over, int32_t alpha) {
    constexpr ZelPixelWord red = z__blit_inLanes(0x001F), green = z__blit_inLanes(0x003F),
                           blue = red;
    const ZelPixelWord a = static_cast<ZelPixelWord>(alpha), rest = 256 - a;
    const auto channel = [a, rest](ZelPixelWord d, ZelPixelWord s, ZelPixelWord lanes) {
        return ((s * a + d * rest) >> 8) & lanes;
    };
    return channel((under >> 11) & red, (over >> 11) & red, red) << 11 |
           channel((under >> 5) & green, (over >> 5) & green, green) << 5 |
           channel(under & blue, over & blue, blue);
}
