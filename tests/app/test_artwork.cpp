// The compiled-in artwork: both streams decode to exactly their images and
// are what the encoder makes of them; the interface sheet keeps its layout
// (font strips, bars, gradients, the marker and transparent pixels, white
// filler); the strips cut into 67 and 93 glyphs of the intended widths, and
// both fonts load from them with every character of the font order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gfx/ini.h"
#include "gfx/loading.h"
#include "zel.h"

namespace {

constexpr Pixel kWhite = 0xFFFF;
constexpr Pixel kMarker = 0x07E0;
constexpr Pixel kTransparent = 0xF81F;

struct Artwork {
    const char* name;
    int32_t width, height;
    const uint16_t* data;
    int32_t length;
    int32_t expectedWidth, expectedHeight;
    Pixel transparent, limit;
};
void PrintTo(const Artwork& a, std::ostream* os) { *os << a.name; }

class Streams : public ::testing::TestWithParam<Artwork> {};

TEST_P(Streams, DecodeToExactlyTheImageAndReencodeUnitForUnit) {
    const Artwork& a = GetParam();
    ASSERT_EQ(a.width, a.expectedWidth);
    ASSERT_EQ(a.height, a.expectedHeight);
    const int32_t pixels = a.width * a.height;

    int32_t wholeCount = 0;
    auto* whole = static_cast<uint16_t*>(z_mem_decodeRLE(a.data, a.length, 2, &wholeCount));
    EXPECT_EQ(wholeCount, pixels);
    // Decoding bounded by the pixel count needs the stream's very last unit.
    int32_t shortCount = 0;
    free(z_mem_decodeRLEWithin(a.data, a.length - 1, pixels, 2, &shortCount));
    EXPECT_LT(shortCount, pixels);
    int32_t boundedCount = 0;
    auto* bounded =
        static_cast<uint16_t*>(z_mem_decodeRLEBounded(a.data, pixels, 2, &boundedCount));
    ASSERT_EQ(boundedCount, pixels);
    EXPECT_EQ(memcmp(bounded, whole, pixels * sizeof(uint16_t)), 0);

    int32_t encodedCount = 0;
    auto* encoded = static_cast<uint16_t*>(z_mem_encodeRLE(bounded, pixels, 2, &encodedCount));
    ASSERT_EQ(encodedCount, a.length);
    EXPECT_TRUE(std::equal(encoded, encoded + encodedCount, a.data));

    EXPECT_EQ(bounded[pixels - 1], a.transparent);
    EXPECT_EQ(bounded[pixels - 2], a.limit);
    free(whole);
    free(bounded);
    free(encoded);
}

INSTANTIATE_TEST_SUITE_P(Images, Streams,
                         ::testing::Values(Artwork{"ini", gfx_ini_w, gfx_ini_h, gfx_ini_data,
                                                   gfx_ini_length, 629, 42, kTransparent, kMarker},
                                           Artwork{"loading", gfx_loading_w, gfx_loading_h,
                                                   gfx_loading_data, gfx_loading_length, 78, 84,
                                                   0x0000, 0x0000}),
                         [](const auto& info) { return std::string(info.param.name); });

// The interface sheet, decoded once for the layout and strip tests.
class InterfaceSheet : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sheet = z_blit_makeSheet(gfx_ini_data, gfx_ini_w, gfx_ini_h); }
    static void TearDownTestSuite() { z_blit_freeSheet(sheet); }
    static Pixel at(int32_t x, int32_t y) { return sheet->pixels[y * sheet->width + x]; }
    static int32_t red(Pixel p) { return p >> 11; }
    static int32_t green(Pixel p) { return (p >> 5) & 63; }
    static int32_t blue(Pixel p) { return p & 31; }
    static int32_t brightness(Pixel p) { return red(p) * 2 + green(p) + blue(p) * 2; }

    static inline Sheet* sheet = nullptr;
};

struct Strip {
    const char* name;
    int32_t top, width;
    int32_t glyphs;
    int32_t commonWidth, commonCount;  // the width most glyphs have, and how many
    int32_t narrowest, widest;
};
void PrintTo(const Strip& s, std::ostream* os) { *os << s.name; }

const Strip kStrips[] = {
    {"capitals", 0, 418, 67, 6, 43, 2, 7},
    {"full", 9, 505, 93, 5, 60, 1, 6},
};

// Glyph widths read off the markers in a strip's top row.
std::vector<int32_t> glyphWidths(const Sheet* sheet, const Strip& s) {
    std::vector<int32_t> widths;
    int32_t first = 0;
    for (int32_t x = 1; x < s.width; x++) {
        if (sheet->pixels[s.top * sheet->width + x] != kMarker) continue;
        widths.push_back(x - first);
        first = x + 1;
        x++;  // a glyph is at least one column wide
    }
    return widths;
}

class Strips : public InterfaceSheet, public ::testing::WithParamInterface<Strip> {};

TEST_P(Strips, MarkersGiveTheGlyphCountAndWidths) {
    const Strip& s = GetParam();
    const std::vector<int32_t> widths = glyphWidths(sheet, s);
    ASSERT_EQ(static_cast<int32_t>(widths.size()), s.glyphs);
    int32_t span = 0;
    for (int32_t w : widths) span += w + 1;
    EXPECT_EQ(span, s.width);  // the last marker is the strip's last column
    EXPECT_EQ(at(s.width - 1, s.top), kMarker);
    EXPECT_EQ(std::count(widths.begin(), widths.end(), s.commonWidth), s.commonCount);
    EXPECT_EQ(*std::min_element(widths.begin(), widths.end()), s.narrowest);
    EXPECT_EQ(*std::max_element(widths.begin(), widths.end()), s.widest);
}

TEST_P(Strips, HeightMarkMarkerRowAndGlyphColours) {
    const Strip& s = GetParam();
    for (int32_t y = 1; y < 8; y++) EXPECT_NE(at(0, s.top + y), kMarker) << "row " << y;
    for (int32_t x = 0; x < s.width; x++) ASSERT_EQ(at(x, s.top + 8), kMarker) << "column " << x;
    // Glyph cells hold only white ink on the transparent colour.
    int32_t first = 0;
    for (int32_t w : glyphWidths(sheet, s)) {
        for (int32_t y = 0; y < 8; y++) {
            for (int32_t x = first; x < first + w; x++) {
                const Pixel p = at(x, s.top + y);
                ASSERT_TRUE(p == kWhite || p == kTransparent) << x << "," << s.top + y;
            }
        }
        first += w + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Both, Strips, ::testing::ValuesIn(kStrips),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InterfaceSheet, NarrowMarksAreOneOrTwoPixelsWide) {
    Strip full = kStrips[1];
    std::vector<int32_t> widths = glyphWidths(sheet, full);
    ASSERT_EQ(widths.size(), 93u);
    for (char mark : {'.', '|'}) {
        const int32_t w = widths[strchr(Z_FONT_CHARS, mark) - Z_FONT_CHARS];
        EXPECT_TRUE(w == 1 || w == 2) << mark << " is " << w << " wide";
    }
}

TEST_F(InterfaceSheet, BarsAndGradientsKeepTheirLookAndPlace) {
    // Safety bar (0-311 x 19-35): green, darker to the bottom, blue light at
    // the middle of its top edge.
    const Pixel barSide = at(20, 22);
    EXPECT_GT(green(barSide), 2 * red(barSide));
    EXPECT_GT(brightness(at(20, 21)), brightness(at(20, 34)));
    EXPECT_GT(blue(at(156, 20)), blue(at(20, 20)) + 4);
    // Header bar (313-624 x 19-41): green rim around a near-black panel,
    // blue light at the middle of its top edge.
    for (Pixel rim : {at(314, 30), at(623, 30), at(400, 20), at(400, 40)}) {
        EXPECT_GT(green(rim), 2 * red(rim));
        EXPECT_GT(green(rim), 20);
    }
    const Pixel panel = at(400, 33);
    EXPECT_LT(brightness(panel), 30);
    EXPECT_GT(blue(at(469, 20)), blue(at(330, 20)) + 4);
    // The one-pixel gradients: grey lighter at the top, green brighter at the top.
    for (int32_t y = 19; y < 35; y++) {
        const Pixel grey = at(626, y);
        const Pixel lit = at(628, y);
        EXPECT_LE(std::abs(red(grey) * 2 - green(grey)), 4) << y;
        EXPECT_GE(brightness(grey), brightness(at(626, y + 1))) << y;
        EXPECT_GT(green(lit), 2 * red(lit)) << y;
        EXPECT_GE(green(lit), green(at(628, y + 1))) << y;
    }
    EXPECT_GT(brightness(at(626, 19)), brightness(at(626, 35)));
    EXPECT_GT(green(at(628, 19)), green(at(628, 35)));
}

TEST_F(InterfaceSheet, EverythingElseIsWhiteFiller) {
    struct Area {
        int32_t left, top, right, bottom;  // inclusive
    };
    const Area used[] = {
        {0, 0, 417, 8},     {0, 9, 504, 17},    {0, 19, 311, 35},   {313, 19, 624, 41},
        {626, 19, 626, 35}, {628, 19, 628, 35}, {627, 41, 628, 41},
    };
    for (int32_t y = 0; y < 42; y++) {
        for (int32_t x = 0; x < 629; x++) {
            const bool inUse = std::any_of(std::begin(used), std::end(used), [&](const Area& a) {
                return x >= a.left && x <= a.right && y >= a.top && y <= a.bottom;
            });
            if (inUse) continue;
            ASSERT_EQ(at(x, y), kWhite) << x << "," << y;
        }
    }
}

// Both fonts cut from the strips the way the tool loads them.
class Fonts : public InterfaceSheet {
protected:
    void SetUp() override {
        z__blit_set();
        z__font_set();
    }
    void TearDown() override {
        z__font_free();
        z__blit_free();
    }
};

TEST_F(Fonts, EveryCharacterHasTheGlyphItsStripHolds) {
    const int32_t full = z_font_load(sheet, 0, 9, 505, 9, 1, Z_FONT_ALL);
    const int32_t caps = z_font_load(sheet, 0, 0, 418, 9, 1, Z_FONT_ALL | Z_FONT_ONECASE);
    const std::vector<int32_t> fullWidths = glyphWidths(sheet, kStrips[1]);
    const std::vector<int32_t> capsWidths = glyphWidths(sheet, kStrips[0]);
    size_t capsIndex = 0;
    for (int32_t i = 0; i < Z_FONT_NUM_CHARS; i++) {
        const char text[2] = {Z_FONT_CHARS[i], 0};
        SCOPED_TRACE(text);
        EXPECT_EQ(z_font_width(full, text), fullWidths[i]);
        EXPECT_EQ(z_font_width(caps, text), capsWidths[capsIndex]);
        // A small letter shares its capital's glyph in the capitals font.
        const bool capital = Z_FONT_CHARS[i] >= 'A' && Z_FONT_CHARS[i] <= 'Z';
        if (!capital) capsIndex++;
    }
    EXPECT_EQ(capsIndex, 67u);
}

// Small letters must look different from their capitals in the full font,
// and share them in the capitals font.
TEST_F(Fonts, CapitalsDifferFromSmallLettersOnlyInTheFullFont) {
    const int32_t full = z_font_load(sheet, 0, 9, 505, 9, 1, Z_FONT_ALL);
    const int32_t caps = z_font_load(sheet, 0, 0, 418, 9, 1, Z_FONT_ALL | Z_FONT_ONECASE);
    z__screen_setHome(static_cast<Pixel*>(calloc(64 * 16, sizeof(Pixel))), 64, 16);
    auto drawn = [](int32_t font, char ch) {
        z_draw_fill(0);
        z_font_char(Z_FONT_LEFT, 0, 0, font, 1, ch);
        return std::vector<Pixel>(z_pixels, z_pixels + 64 * 16);
    };
    for (char upper = 'A'; upper <= 'Z'; upper++) {
        const char lower = static_cast<char>(upper - 'A' + 'a');
        EXPECT_NE(drawn(full, upper), drawn(full, lower)) << upper;
        EXPECT_EQ(drawn(caps, upper), drawn(caps, lower)) << upper;
    }
    free(z_pixels);
    z__screen_setHome(nullptr, 0, 0);
}

}  // namespace
