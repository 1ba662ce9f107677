// A frame copied into surfaces of other layouts: RGB565 with its own and
// with longer lines, other 16-bit formats, 24 and 32 bits a pixel with and
// without alpha. Each surface pixel read back through its masks must give
// the frame pixel's components as SDL's own conversions do (a shift), and
// the bytes past each row must stay as they were; layouts no frame can
// reach are refused.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "zel_pack_screen.h"

namespace {

constexpr int32_t kWidth = 5;
constexpr int32_t kHeight = 3;
constexpr uint8_t kPadding = 0xA5;

// The frame: pure components, white, black and mixed values in every row.
std::vector<Pixel> frame() {
    const Pixel row[kWidth] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000};
    std::vector<Pixel> pixels;
    for (int32_t y = 0; y < kHeight; y++)
        for (int32_t x = 0; x < kWidth; x++)
            pixels.push_back(static_cast<Pixel>(row[x] ^ (y * 0x0841)));
    return pixels;
}

// A component of a pixel value under a mask, as many bits as the mask has.
uint32_t component(uint32_t value, uint32_t mask) {
    return (value & mask) >> std::countr_zero(mask);
}

// The frame pixel's component cut or widened to `length` bits by a shift.
uint32_t expected(uint32_t value, int32_t bits, int32_t length) {
    return length >= bits ? value << (length - bits) : value >> (bits - length);
}

uint32_t readPixel(const uint8_t* at, int32_t bytes) {
    uint32_t value = 0;
    if (bytes == 3) return at[0] | at[1] << 8 | at[2] << 16;  // little-endian machines only
    std::memcpy(&value, at, bytes);
    return value;
}

TEST(ScreenLayouts, EveryFormatShowsTheSamePictureAndLeavesThePaddingAlone) {
    static_assert(std::endian::native == std::endian::little, "3-byte pixels are read as such");
    const struct {
        const char* what;
        SurfaceLayout layout;
        FrameCopy copy;
    } cases[] = {
        {"the frame's own", {2, kWidth * 2, 0xF800, 0x07E0, 0x001F, 0}, FrameCopy::Whole},
        {"RGB565, longer lines", {2, 16, 0xF800, 0x07E0, 0x001F, 0}, FrameCopy::Rows},
        {"BGR565", {2, kWidth * 2, 0x001F, 0x07E0, 0xF800, 0}, FrameCopy::Pixels},
        {"RGB555, longer lines", {2, 12, 0x7C00, 0x03E0, 0x001F, 0}, FrameCopy::Pixels},
        {"ARGB1555", {2, kWidth * 2, 0x7C00, 0x03E0, 0x001F, 0x8000}, FrameCopy::Pixels},
        {"RGB888", {3, kWidth * 3, 0xFF0000, 0x00FF00, 0x0000FF, 0}, FrameCopy::Pixels},
        {"BGR888, longer lines", {3, 20, 0x0000FF, 0x00FF00, 0xFF0000, 0}, FrameCopy::Pixels},
        {"XRGB8888", {4, kWidth * 4, 0xFF0000, 0x00FF00, 0x0000FF, 0}, FrameCopy::Pixels},
        {"ABGR8888, longer lines",
         {4, 32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000},
         FrameCopy::Pixels},
        {"RGB101010", {4, kWidth * 4, 0x3FF00000, 0x000FFC00, 0x000003FF, 0}, FrameCopy::Pixels},
    };
    const std::vector<Pixel> pixels = frame();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SurfaceLayout& layout = c.layout;
        const FrameConverter converter = z_screen_makeConverter(layout, kWidth);
        ASSERT_EQ(converter.copy, c.copy);
        std::vector<uint8_t> surface(layout.pitch * kHeight + 7, kPadding);
        z_screen_copyFrame(surface.data(), converter, pixels.data(), kHeight);
        const int32_t bytes = layout.bytesPerPixel;
        for (int32_t y = 0; y < kHeight; y++) {
            const uint8_t* line = surface.data() + y * layout.pitch;
            for (int32_t x = 0; x < kWidth; x++) {
                SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
                const uint32_t value = readPixel(line + x * bytes, bytes);
                const Pixel source = pixels[y * kWidth + x];
                EXPECT_EQ(component(value, layout.red),
                          expected(source >> 11, 5, std::popcount(layout.red)));
                EXPECT_EQ(component(value, layout.green),
                          expected((source >> 5) & 0x3F, 6, std::popcount(layout.green)));
                EXPECT_EQ(component(value, layout.blue),
                          expected(source & 0x1F, 5, std::popcount(layout.blue)));
                EXPECT_EQ(value & layout.alpha, layout.alpha) << "opaque, where there is alpha";
            }
            for (int32_t at = kWidth * bytes; at < layout.pitch; at++)
                ASSERT_EQ(line[at], kPadding) << "row " << y << " byte " << at;
        }
        for (size_t at = layout.pitch * kHeight; at < surface.size(); at++)
            ASSERT_EQ(surface[at], kPadding) << "past the surface";
    }
}

// RGB565 white reads 0xF8, 0xFC, 0xF8 in 8-bit components, as SDL gives.
TEST(ScreenLayouts, WhiteInEightBitComponentsIsSdlsOwn) {
    const FrameConverter converter =
        z_screen_makeConverter({4, 4, 0xFF0000, 0x00FF00, 0x0000FF, 0}, 1);
    const Pixel white = 0xFFFF;
    uint32_t value = 0;
    z_screen_copyFrame(&value, converter, &white, 1);
    EXPECT_EQ(value, 0x00F8FCF8u);
}

TEST(ScreenLayouts, LayoutsNoFrameCanReachAreRefused) {
    const struct {
        const char* what;
        SurfaceLayout layout;
    } cases[] = {
        {"8 bits a pixel", {1, kWidth, 0xE0, 0x1C, 0x03, 0}},
        {"lines shorter than the frame's", {2, kWidth * 2 - 2, 0xF800, 0x07E0, 0x001F, 0}},
        {"no mask", {2, kWidth * 2, 0, 0x07E0, 0x001F, 0}},
        {"a mask past the pixel", {2, kWidth * 2, 0x1F800, 0x07E0, 0x001F, 0}},
        {"a mask in two runs", {4, kWidth * 4, 0x00FF00FF, 0x0000FF00, 0xFF000000, 0}},
        {"masks that share bits", {2, kWidth * 2, 0xFC00, 0x07E0, 0x001F, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FrameConverter converter = z_screen_makeConverter(c.layout, kWidth);
        EXPECT_EQ(converter.copy, FrameCopy::None);
        std::vector<uint8_t> surface(64, kPadding);
        const std::vector<Pixel> pixels = frame();
        z_screen_copyFrame(surface.data(), converter, pixels.data(), 1);
        EXPECT_EQ(surface, std::vector<uint8_t>(64, kPadding)) << "nothing is written";
    }
}

}  // namespace
