// The drawing target, SDL-free side: the globals every drawing routine
// writes through, render targets that redirect them into a sprite and back,
// the presentation hook, the tear fix's rotated copy, the copy of a frame
// into a surface of any layout (a frame buffer whose lines are longer than
// the frame's, or of another pixel format) and the volume overlay. Owns the
// saved screen target; the pixels belong to others.
#include "zel_pack_screen.h"

#include <bit>
#include <cstring>

#include "internal/zel_pixel.h"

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

// The overlay's filled boxes, row by row: the screen sits under the drawing
// primitives, so it paints its few pixels itself.
void box(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Pixel colour) {
    for (int32_t y = y1; y <= y2; y++) row(y, x1, x2, colour);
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

// RGB565, the frame's own format: each component's bits and place.
constexpr int32_t kRedBits = 5;
constexpr int32_t kGreenBits = 6;
constexpr int32_t kBlueBits = 5;
constexpr uint32_t kRedMask = 0xF800;
constexpr uint32_t kGreenMask = 0x07E0;
constexpr uint32_t kBlueMask = 0x001F;

// One run of set bits that lies within a pixel of that many bytes.
bool isRunWithin(uint32_t mask, int32_t bytes) {
    if (mask == 0) return false;
    if (bytes < 4 && (mask >> (8 * bytes)) != 0) return false;
    const uint32_t run = mask >> std::countr_zero(mask);
    return (run & (run + 1)) == 0;
}

bool isConvertible(const SurfaceLayout& layout, int32_t width) {
    if (layout.bytesPerPixel < 2 || layout.bytesPerPixel > 4) return false;
    if (layout.pitch < width * layout.bytesPerPixel) return false;
    const int32_t bytes = layout.bytesPerPixel;
    if (!isRunWithin(layout.red, bytes) || !isRunWithin(layout.green, bytes) ||
        !isRunWithin(layout.blue, bytes))
        return false;
    if (layout.alpha != 0 && !isRunWithin(layout.alpha, bytes)) return false;
    const uint32_t masks[] = {layout.red, layout.green, layout.blue, layout.alpha};
    uint32_t seen = 0;
    for (uint32_t mask : masks) {
        if (seen & mask) return false;
        seen |= mask;
    }
    return true;
}

// The surface bits of each value of a component of `bits` bits, cut or
// widened to the mask's length by a shift.
void fillComponent(uint32_t* table, int32_t bits, uint32_t mask) {
    const int32_t place = std::countr_zero(mask);
    const int32_t length = std::popcount(mask);
    for (uint32_t value = 0; value < (1u << bits); value++) {
        const uint32_t sized = length >= bits ? value << (length - bits) : value >> (bits - length);
        table[value] = sized << place;
    }
}

inline uint32_t converted(Pixel pixel, const FrameConverter& converter) {
    return converter.red[pixel >> 11] | converter.green[(pixel >> 5) & 0x3F] |
           converter.blue[pixel & 0x1F] | converter.opaque;
}

// A 3-byte pixel is stored as the low three bytes of its value in the
// processor's order.
void convertRow(uint8_t* __restrict out, const Pixel* __restrict in,
                const FrameConverter& converter) {
    const int32_t width = converter.width;
    switch (converter.layout.bytesPerPixel) {
        case 2:
            for (int32_t x = 0; x < width; x++) {
                const uint16_t value = static_cast<uint16_t>(converted(in[x], converter));
                std::memcpy(out + 2 * x, &value, sizeof value);
            }
            break;
        case 3:
            for (int32_t x = 0; x < width; x++) {
                const uint32_t value = converted(in[x], converter);
                uint8_t* at = out + 3 * x;
                at[kLittleEndian ? 0 : 2] = static_cast<uint8_t>(value);
                at[1] = static_cast<uint8_t>(value >> 8);
                at[kLittleEndian ? 2 : 0] = static_cast<uint8_t>(value >> 16);
            }
            break;
        default:
            for (int32_t x = 0; x < width; x++) {
                const uint32_t value = converted(in[x], converter);
                std::memcpy(out + 4 * x, &value, sizeof value);
            }
            break;
    }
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

SurfaceLayout z_screen_frameLayout(int32_t width) {
    return SurfaceLayout{static_cast<int32_t>(sizeof(Pixel)),
                         width * static_cast<int32_t>(sizeof(Pixel)),
                         kRedMask,
                         kGreenMask,
                         kBlueMask,
                         0};
}

FrameConverter z_screen_makeConverter(const SurfaceLayout& layout, int32_t width) {
    FrameConverter converter{};
    converter.layout = layout;
    converter.width = width;
    if (!isConvertible(layout, width)) {
        converter.copy = FrameCopy::None;
        return converter;
    }
    const SurfaceLayout own = z_screen_frameLayout(width);
    const bool sameFormat = layout.bytesPerPixel == own.bytesPerPixel && layout.red == own.red &&
                            layout.green == own.green && layout.blue == own.blue &&
                            layout.alpha == 0;
    if (sameFormat) {
        converter.copy = layout.pitch == own.pitch ? FrameCopy::Whole : FrameCopy::Rows;
        return converter;
    }
    converter.copy = FrameCopy::Pixels;
    fillComponent(converter.red, kRedBits, layout.red);
    fillComponent(converter.green, kGreenBits, layout.green);
    fillComponent(converter.blue, kBlueBits, layout.blue);
    converter.opaque = layout.alpha;
    return converter;
}

void z_screen_copyFrame(void* dst, const FrameConverter& converter, const Pixel* src,
                        int32_t height) {
    auto* line = static_cast<uint8_t*>(dst);
    const size_t rowBytes = static_cast<size_t>(converter.width) * sizeof(Pixel);
    const size_t pitch = static_cast<size_t>(converter.layout.pitch);
    switch (converter.copy) {
        case FrameCopy::Whole:
            std::memcpy(dst, src, rowBytes * static_cast<size_t>(height));
            break;
        case FrameCopy::Rows:
            for (int32_t y = 0; y < height; y++, line += pitch, src += converter.width)
                std::memcpy(line, src, rowBytes);
            break;
        case FrameCopy::Pixels:
            for (int32_t y = 0; y < height; y++, line += pitch, src += converter.width)
                convertRow(line, src, converter);
            break;
        case FrameCopy::None:
            break;
    }
}

// A black box along the left edge, outlined at the top, bottom and right,
// holding a bar volume + 1 pixels long.
void z_screen_drawVolume(int32_t volume) {
    box(0, kVolumeTop + 1, kVolumeRight, kVolumeBottom, 0);
    row(kVolumeTop, 0, kVolumeRight, kVolumeBorder);
    row(kVolumeBottom, 0, kVolumeRight, kVolumeBorder);
    column(kVolumeRight, kVolumeTop + 1, kVolumeBottom, kVolumeBorder);
    box(0, 186, volume, 192, kVolumeBar);
}
