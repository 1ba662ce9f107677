// Pixel arithmetic the framework's drawing modules share (blitters,
// primitives, fonts, fades, image files): packing 8-bit components into an
// RGB565 Pixel, the 8-bit expansion of its fields, and the helpers of the
// loops that work a machine word of pixels at a time: loads and stores that
// compile to single instructions, the `a` blend of a word, and the solid
// fill (its long runs the platform's). Internal to zel: no public header
// includes it.
//
// The Wiz's ARMv5 reads and writes a 32-bit word in one instruction only at
// a 4-byte boundary; anywhere else a word access becomes a call of the C
// library's memcpy or byte-wise code. So the loops put their stores on a
// 4-byte boundary (a pixel on its own first where a row starts between two)
// and read the other buffer with one load where it lies on a boundary too,
// pixel by pixel where it does not; a PC reads a word at any address, and
// there the pixel-by-pixel form compiles to one load as well.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "internal/zel_fill.h"
#include "zel_pixel_type.h"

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
// matters only where a word is put together from its pixels.
using ZelPixelWord = uintptr_t;
// Pixels per word: 2 on the Wiz, 4 on a 64-bit PC.
constexpr int32_t Z__PIXELS_PER_WORD = sizeof(ZelPixelWord) / sizeof(Pixel);
// Two neighbouring pixels, the unit of the stores' boundary.
using ZelPixelPair = uint32_t;
// The boundary the word loops put their stores on.
constexpr size_t Z__PAIR_BYTES = sizeof(ZelPixelPair);

// Whether p lies on a 4-byte boundary.
inline bool z__blit_onPair(const Pixel* p) {
    return reinterpret_cast<uintptr_t>(p) % Z__PAIR_BYTES == 0;
}

// The word (or pair, by W) at p, which lies on a 4-byte boundary: one load.
template <class W = ZelPixelWord>
inline W z__blit_loadWord(const Pixel* p) {
    W word;
    std::memcpy(&word, __builtin_assume_aligned(p, Z__PAIR_BYTES), sizeof word);
    return word;
}

// Stores a word (or pair) at p, which lies on a 4-byte boundary.
template <class W>
inline void z__blit_storeWord(Pixel* p, W word) {
    std::memcpy(__builtin_assume_aligned(p, Z__PAIR_BYTES), &word, sizeof word);
}

template <class W, size_t... Lane>
inline W z__blit_joinPixels(const Pixel* p, std::index_sequence<Lane...>) {
    constexpr size_t kLanes = sizeof...(Lane);
    constexpr bool kLittle = std::endian::native == std::endian::little;
    return ((static_cast<W>(p[Lane]) << (16 * (kLittle ? Lane : kLanes - 1 - Lane))) | ...);
}

// The word (or pair) at any p, read pixel by pixel: the compiler joins the
// reads into one load where the processor reads a word at any address, and
// keeps one halfword load per pixel where it cannot, never a call.
template <class W = ZelPixelWord>
inline W z__blit_loadPixels(const Pixel* p) {
    return z__blit_joinPixels<W>(p, std::make_index_sequence<sizeof(W) / sizeof(Pixel)>{});
}

// The 16-bit value in every lane of a word.
template <class W = ZelPixelWord>
constexpr W z__blit_inLanes(uint16_t value) {
    W word = 0;
    for (size_t i = 0; i < sizeof(W) / sizeof(Pixel); ++i) word = (word << 16) | value;
    return word;
}

// The blitters' `a` blend of every pixel of `over` onto the pixel of
// `under` in the same lane, exact for alpha 0 to 256. Since the 8-bit
// expansion's low bits are zero, d8 + (((s8 - d8) * alpha) >> 8) packed
// back is d + floor((s - d) * alpha / 256) on each 5- or 6-bit field, that
// is (s * alpha + d * (256 - alpha)) >> 8: no negative terms, and at most
// 63 * 256 per lane, so one channel of every pixel goes through one product
// without the lanes carrying into each other. The same two masks take the
// channels out and the results back (on the Wiz each mask and shift is one
// instruction).
inline ZelPixelWord z__blit_blendWord(ZelPixelWord under, ZelPixelWord over, int32_t alpha) {
    constexpr ZelPixelWord five = z__blit_inLanes(0x001F), six = z__blit_inLanes(0x003F);
    const ZelPixelWord a = static_cast<ZelPixelWord>(alpha), rest = 256 - a;
    const auto channel = [a, rest](ZelPixelWord d, ZelPixelWord s, ZelPixelWord lanes) {
        return ((s * a + d * rest) >> 8) & lanes;
    };
    return channel((under >> 11) & five, (over >> 11) & five, five) << 11 |
           channel((under >> 5) & six, (over >> 5) & six, six) << 5 |
           channel(under & five, over & five, five);
}

// Pairs from which a fill goes through the platform's fill of pairs.
constexpr int32_t Z__LONG_FILL = 16;

// Paints count pixels from at with colour, the same as painting each: a
// pixel on its own up to a 4-byte boundary, then pixel pairs (many of them
// through the platform's fill, platform/zel_platform.h), then a last pixel
// on its own. A count below 1 paints nothing.
inline void z__blit_paint(Pixel* at, int32_t count, Pixel colour) {
    if (count <= 0) return;
    if (!z__blit_onPair(at)) {
        *at++ = colour;
        --count;
    }
    const ZelPixelPair pair = z__blit_inLanes<ZelPixelPair>(colour);
    const int32_t pairs = count / 2;
    if (pairs >= Z__LONG_FILL) {
        z__platform_fillPairs(at, pair, pairs);
    } else {
        for (int32_t i = 0; i < pairs; ++i) z__blit_storeWord(at + 2 * i, pair);
    }
    if (count & 1) at[count - 1] = colour;
}
