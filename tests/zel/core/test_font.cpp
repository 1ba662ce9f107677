// Bitmap fonts on small synthetic strips: cutting by markers in every load
// mode, zoom and tint, measuring, left, right, centred, monospaced and safe
// layout, fitting with "...", and the char, int and float forms.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zel_pack_blit.h"
#include "zel_pack_font.h"
#include "zel_pack_mem.h"

namespace {

// The glyph order, deliberately written out again rather than taken from
// Z_FONT_CHARS: an independent check of the order the font module cuts in.
constexpr std::string_view kOrder =
    "AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz0123456789_-+=*/"
    "\\&$@!?'\"()[]{}.,~:;%^#<>|";
const std::string kAll(kOrder);
const std::string kLetters = kAll.substr(0, 52);
const std::string kDigits = kAll.substr(52, 10);
const std::string kSigns = kAll.substr(62);

std::string upperOnly(const std::string& text) {
    std::string upper;
    for (char c : text)
        if (!(c >= 'a' && c <= 'z')) upper += c;
    return upper;
}

constexpr Pixel kKey = 0xF81F;
constexpr Pixel kLimit = 0x07E0;
constexpr Pixel kFiller = 0x3333;  // sheet pixels that are neither glyph nor mark
constexpr Pixel kBackground = 0x2222;
constexpr int32_t kRows = 3;  // glyph height of the strips
constexpr int32_t kLeft = 2, kTop = 1;  // where strips stand in their sheet

// Each glyph is filled with a colour naming its character.
Pixel colourOf(char c) { return static_cast<Pixel>(0x0100 + kOrder.find(c)); }

// 'A' and 'B' are 5 wide as in the documented cases; a few others have
// fixed widths the tests rely on, the rest vary.
int32_t widthOf(char c) {
    switch (c) {
        case 'A':
        case 'B':
            return 5;
        case 'I':
            return 3;
        case '0':
            return 4;
        case '.':
            return 1;
        default:
            return 2 + static_cast<int32_t>(kOrder.find(c) % 4);
    }
}

struct Strip {
    Sheet* sheet;
    int32_t w, h;  // the font's rectangle, at (kLeft, kTop)
};

// A sheet holding a strip of the given characters: glyph columns, each
// followed by a marker column with the separator colour in its top row, and
// the height mark below the glyphs in the first column. Every glyph's
// bottom-left pixel is transparent. Separator pixels also stand outside the
// rectangle, where the cutter must not look.
Strip makeStrip(const std::string& glyphs) {
    int32_t w = 0;
    for (char c : glyphs) w += widthOf(c) + 1;
    const int32_t h = kRows + 1;
    const int32_t sheetW = kLeft + w + 3, sheetH = kTop + h + 2;
    Pixel* pixels = static_cast<Pixel*>(z_mem_alloc(sizeof(Pixel) * sheetW * sheetH));
    for (int32_t i = 0; i < sheetW * sheetH; i++) pixels[i] = kFiller;
    auto put = [&](int32_t x, int32_t y, Pixel p) { pixels[(kTop + y) * sheetW + kLeft + x] = p; };
    int32_t column = 0;
    for (char c : glyphs) {
        for (int32_t y = 0; y < kRows; y++)
            for (int32_t x = 0; x < widthOf(c); x++) put(column + x, y, colourOf(c));
        put(column, kRows - 1, kKey);
        column += widthOf(c);
        put(column, 0, kLimit);
        column++;
    }
    put(0, kRows, kLimit);
    put(-1, 1, kLimit);  // outside: left of the rectangle
    put(1, -1, kLimit);  // outside: above it
    pixels[sheetW * sheetH - 2] = kLimit;
    pixels[sheetW * sheetH - 1] = kKey;
    return {z__blit_wrapSheet(pixels, sheetW, sheetH), w, h};
}

class Font : public ::testing::Test {
protected:
    void SetUp() override {
        z__blit_set();
        z__font_set();
        clearTarget();
    }
    void TearDown() override {
        z__font_free();
        z__blit_free();
        for (Sheet* sheet : sheets) z_blit_freeSheet(sheet);
    }

    void clearTarget() {
        target.assign(320 * 40, kBackground);
        z_screen_setTarget(target.data(), 320, 40);
    }

    int32_t load(const std::string& glyphs, int32_t mode, int32_t zoom = 1) {
        const Strip strip = makeStrip(glyphs);
        sheets.push_back(strip.sheet);
        return z_font_load(strip.sheet, kLeft, kTop, strip.w, strip.h, zoom, mode);
    }

    // Row y of the target as text: a glyph pixel shows its character, the
    // background a space, anything else '?'.
    std::string row(int32_t y) const {
        std::string text;
        for (int32_t x = 0; x < 320; x++) {
            const Pixel p = target[y * 320 + x];
            const size_t k = p - 0x0100u;
            text += p == kBackground ? ' ' : (k < kOrder.size() ? kOrder[k] : '?');
        }
        return text;
    }

    std::vector<Pixel> target;
    std::vector<Sheet*> sheets;
};

// A row with the pattern starting at column start.
std::string placed(int32_t start, const std::string& pattern) {
    std::string text(320, ' ');
    text.replace(start, pattern.size(), pattern);
    return text;
}

// ------------------------------------------------------------- measuring

TEST_F(Font, WidthCountsGlyphsGapsAndSpacesButNotTheLastGap) {
    const int32_t font = load(kAll, Z_FONT_ALL);
    struct Case {
        const char* text;
        int32_t width;
    };
    const Case cases[] = {
        {"", -1},
        {"A", 5},
        {"AB", 11},
        {"A B", 15},
        {"  ", 7},
        {"...", 5},
        {"A\x01"
         "B",
         11},  // no glyph: skipped without advance
        {"\xC3\xA9", -1},  // bytes above 127 index their own (empty) slots
    };
    for (const Case& c : cases) EXPECT_EQ(z_font_width(font, c.text), c.width) << c.text;
}

// ---------------------------------------------------------------- layout

TEST_F(Font, TextIsPlacedByItsFlags) {
    const int32_t font = load(kAll, Z_FONT_ALL);
    struct Case {
        int32_t flags, x;
        const char* text;
        int32_t result;
        std::string row0;
    };
    const std::string ab = "AAAAA BBBBB";
    const Case cases[] = {
        {Z_FONT_LEFT, 10, "AB", 22, placed(10, ab)},
        {Z_FONT_RIGHT, 100, "AB", 101, placed(89, ab)},
        {Z_FONT_CENTER, 100, "AB", 107, placed(95, ab)},
        {Z_FONT_CENTER, 100, "A", 104, placed(98, "AAAAA")},
        {Z_FONT_LEFT, 50, "", 50, placed(0, "")},
        {Z_FONT_CENTER, 50, "", 50, placed(0, "")},
        {Z_FONT_RIGHT, 50, "", 51, placed(0, "")},
        {Z_FONT_LEFT, 10, "A B", 26, placed(10, "AAAAA     BBBBB")},
        {0, 10, "AB", 22, placed(10, ab)},  // no flag is left
        // mono: cells of the 'A' width, glyphs centred in them; a space is 4
        {Z_FONT_MONO, 10, "IA", 22, placed(11, "III  AAAAA")},
        {Z_FONT_MONO, 10, "I A", 26, placed(11, "III      AAAAA")},
        // alignment measures proportionally, also in mono
        {Z_FONT_MONO | Z_FONT_RIGHT, 100, "IA", 103, placed(92, "III  AAAAA")},
        // characters without a glyph draw nothing and do not advance
        {Z_FONT_LEFT, 10,
         "A\x01"
         "B",
         22, placed(10, ab)},
        {Z_FONT_RIGHT, 100,
         "A\x01"
         "B",
         101, placed(89, ab)},
        {Z_FONT_SAFE | Z_FONT_LEFT, 10,
         "A\x01"
         "B",
         22, placed(10, ab)},
    };
    for (const Case& c : cases) {
        clearTarget();
        EXPECT_EQ(z_font_text(c.flags, c.x, 0, font, 1, c.text), c.result)
            << c.flags << " " << c.text;
        EXPECT_EQ(row(0), c.row0) << c.flags << " " << c.text;
    }
}

TEST_F(Font, SafeDrawsAsIfGlyphlessCharactersWereNotThere) {
    const int32_t font = load(kAll, Z_FONT_ALL);
    EXPECT_EQ(z_font_safe(Z_FONT_LEFT, 10, 0, font, 1,
                          "A\x02\xFF"
                          "B"),
              22);
    EXPECT_EQ(row(0), placed(10, "AAAAA BBBBB"));
}

TEST_F(Font, GlyphsAreDrawnWithTheChosenBlitter) {
    const int32_t font = load(kAll, Z_FONT_ALL);
    z_font_text(Z_FONT_LEFT, 10, 5, font, 0, "A");  // whole rectangle, key included
    EXPECT_EQ(target[7 * 320 + 10], kKey);
    z_font_text(Z_FONT_LEFT, 20, 5, font, 1, "A");  // opaque spans only
    EXPECT_EQ(target[7 * 320 + 20], kBackground);
    EXPECT_EQ(row(5).substr(20, 5), "AAAAA");
    z_font_text(Z_FONT_LEFT, 30, 5, font, 4, "A");  // inverse over the target
    EXPECT_EQ(target[5 * 320 + 30], static_cast<Pixel>(~kBackground));
    z_font_text(Z_FONT_LEFT, 317, 5, font, 3, "A");  // clipped at the edge
    EXPECT_EQ(row(5).substr(317), "AAA");
}

// --------------------------------------------------------------- loading

TEST_F(Font, ModesCutTheirRangeOfCharacters) {
    struct Case {
        int32_t mode;
        std::string strip, present;
        int32_t cellWidth;
        size_t sprites;
    };
    const Case cases[] = {
        {Z_FONT_ALL, kAll, kAll, 5, 93},
        {Z_FONT_ALL | Z_FONT_ONECASE, upperOnly(kAll), kAll, 5, 67},
        {Z_FONT_ALNUM, kLetters + kDigits, kLetters + kDigits, 5, 62},
        {Z_FONT_ALPHA, kLetters, kLetters, 5, 52},
        {Z_FONT_ALPHA | Z_FONT_ONECASE, upperOnly(kLetters), kLetters, 5, 26},
        {Z_FONT_NUMERIC, kDigits, kDigits, 4, 10},
        {Z_FONT_ALL | Z_FONT_NUMERIC, kAll, kAll, 4, 93},  // bit 8: the '0' sets the cell
        {3, kAll, kAll, 5, 93},  // anything else is all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const int32_t before = z__spriteList->items;
        const int32_t font = load(c.strip, c.mode);
        EXPECT_EQ(static_cast<size_t>(z__spriteList->items - before), c.sprites);
        for (char ch : kOrder) {
            const char text[2] = {ch, 0};
            const bool expected = c.present.find(ch) != std::string::npos;
            // One-case letters show the upper-case shape.
            const bool lower = ch >= 'a' && ch <= 'z';
            const char shape = (c.mode & Z_FONT_ONECASE) && lower ? static_cast<char>(ch - 32) : ch;
            if (!expected) {
                EXPECT_EQ(z_font_width(font, text), -1) << ch;
                continue;
            }
            EXPECT_EQ(z_font_width(font, text), widthOf(shape)) << ch;
            clearTarget();
            z_font_text(Z_FONT_LEFT, 0, 0, font, 1, text);
            EXPECT_EQ(row(0), placed(0, std::string(widthOf(shape), shape))) << ch;
        }
        const char probe[2] = {c.present[0], 0};
        EXPECT_EQ(z_font_text(Z_FONT_MONO, 0, 0, font, 1, probe), c.cellWidth + 1);
    }
}

TEST_F(Font, FontIdsCountUpInLoadOrder) {
    EXPECT_EQ(load(kDigits, Z_FONT_NUMERIC), 0);
    EXPECT_EQ(load(kAll, Z_FONT_ALL), 1);
    EXPECT_EQ(load(kDigits, Z_FONT_NUMERIC), 2);
    // The earlier fonts stay usable after the table grew.
    EXPECT_EQ(z_font_width(0, "0"), 4);
    EXPECT_EQ(z_font_width(1, "AB"), 11);
}

TEST_F(Font, ZoomScalesGlyphsAndTheCellButNotTheGaps) {
    const int32_t font = load(kAll, Z_FONT_ALL, 2);
    EXPECT_EQ(z_font_width(font, "AB"), 21);
    EXPECT_EQ(z_font_text(Z_FONT_LEFT, 10, 0, font, 1, "AB"), 32);
    const std::string expected = placed(10, std::string(10, 'A') + " " + std::string(10, 'B'));
    for (int32_t y = 0; y < 4; y++) EXPECT_EQ(row(y), expected) << y;
    EXPECT_EQ(row(6), placed(0, ""));
    EXPECT_EQ(z_font_text(Z_FONT_MONO, 0, 10, font, 1, "I"), 11);
}

TEST_F(Font, TintColoursEveryOpaqueGlyphPixelOnce) {
    const Strip strip = makeStrip(upperOnly(kAll));
    sheets.push_back(strip.sheet);
    // Only the low 8 bits of each component count.
    const int32_t font = z_font_loadRGB(strip.sheet, kLeft, kTop, strip.w, strip.h, 1,
                                        Z_FONT_ALL | Z_FONT_ONECASE, 0x1FF, 0x100, 0x100);
    constexpr Pixel kRed = 0xF800;
    // 'Q' and 'q' share one sprite, coloured through both slots alike.
    EXPECT_EQ(z_font_text(Z_FONT_LEFT, 10, 0, font, 0, "Qq"), 10 + 2 * (widthOf('Q') + 1));
    for (int32_t y = 0; y < kRows; y++) {
        for (int32_t i = 0; i < 2; i++) {
            const int32_t start = 10 + i * (widthOf('Q') + 1);
            for (int32_t x = 0; x < widthOf('Q'); x++) {
                const bool key = x == 0 && y == kRows - 1;
                EXPECT_EQ(target[y * 320 + start + x], key ? kKey : kRed) << x << "," << y;
            }
        }
    }
}

TEST_F(Font, StripWithoutMarksIsCutUpToItsEdges) {
    // A 6 x 3 rectangle in the colour of '0', with no height mark and no marker.
    Pixel* pixels = static_cast<Pixel*>(z_mem_alloc(sizeof(Pixel) * 8 * 4));
    for (int32_t i = 0; i < 32; i++) pixels[i] = 0x0100 + 52;  // the colour of '0'
    pixels[30] = kLimit;
    pixels[31] = kKey;
    Sheet* sheet = z__blit_wrapSheet(pixels, 8, 4);
    sheets.push_back(sheet);
    const int32_t font = z_font_load(sheet, 1, 0, 6, 3, 1, Z_FONT_NUMERIC);
    EXPECT_EQ(z_font_width(font, "0"), 6);
    EXPECT_EQ(z_font_width(font, "1"), -1);
    z_font_text(Z_FONT_LEFT, 0, 0, font, 0, "0");
    for (int32_t y = 0; y < 3; y++) EXPECT_EQ(row(y), placed(0, "000000")) << y;
    EXPECT_EQ(row(3), placed(0, ""));
}

TEST_F(Font, StripWhoseMarkersRunOutEndsAtItsEdge) {
    // Markers after '0' and '1' only: '2' runs to the edge, later digits
    // have no glyph.
    const Strip strip = makeStrip("01");
    sheets.push_back(strip.sheet);
    const int32_t font =
        z_font_load(strip.sheet, kLeft, kTop, strip.w + 3, strip.h, 1, Z_FONT_NUMERIC);
    EXPECT_EQ(z_font_width(font, "0"), widthOf('0'));
    EXPECT_EQ(z_font_width(font, "1"), widthOf('1'));
    EXPECT_EQ(z_font_width(font, "2"), 3);
    EXPECT_EQ(z_font_width(font, "3"), -1);
}

// ------------------------------------------------------------- fitting

TEST_F(Font, FixedShortensWithDotsUntilTheTextFits) {
    const int32_t font = load(kAll, Z_FONT_ALL);
    struct Case {
        int32_t maxWidth;
        const char* text;
        const char* shown;
    };
    const Case cases[] = {
        {11, "AB", "AB"},  // exact fit: unchanged
        {10, "AB", "..."},  // one pixel less
        {23, "ABAB", "ABAB"},  {22, "ABAB", "AB..."},
        {17, "ABAB", "AB..."},  // "AB" + gap + "..." is exactly 17
        {16, "ABAB", "A..."},  {20, "A BA", "A ..."},  // a space counts like any character
        {5, "ABAB", "..."},  // room for the dots alone
        {3, "ABAB", "..."},  // narrower than the dots: still the dots
        {-5, "", "..."},  // nothing to drop: the dots alone
    };
    for (const Case& c : cases) {
        clearTarget();
        const int32_t result = z_font_fixed(Z_FONT_LEFT, 10, 0, font, 1, c.maxWidth, c.text);
        const std::string fixedRow = row(0);
        clearTarget();
        EXPECT_EQ(result, z_font_text(Z_FONT_LEFT, 10, 0, font, 1, c.shown)) << c.maxWidth;
        EXPECT_EQ(fixedRow, row(0)) << c.maxWidth << " " << c.text;
    }
}

TEST_F(Font, FixedKeepsFlagsAndMeasuresProportionally) {
    const int32_t font = load(kAll, Z_FONT_ALL);
    const int32_t result = z_font_fixed(Z_FONT_RIGHT | Z_FONT_MONO, 100, 0, font, 1, 16, "IAIA");
    const std::string fixedRow = row(0);
    clearTarget();
    // Proportionally "IA" + gap + "..." is 15 wide, within 16.
    EXPECT_EQ(result, z_font_text(Z_FONT_RIGHT | Z_FONT_MONO, 100, 0, font, 1, "IA..."));
    EXPECT_EQ(fixedRow, row(0));
}

TEST_F(Font, FixedLongTextKeepsItsDotsWithinTheBuffer) {
    const int32_t font = load(kAll, Z_FONT_ALL);
    const std::string text(300, 'A');
    // 282 characters would fit; the buffer holds 252 and the dots.
    const std::string shown = std::string(252, 'A') + "...";
    const int32_t x = -1200;
    const int32_t result = z_font_fixed(Z_FONT_LEFT, x, 0, font, 3, 1700, text.c_str());
    EXPECT_EQ(result, x + 252 * 6 + 6);
    const std::string fixedRow = row(0);
    EXPECT_EQ(fixedRow.substr(x + 252 * 6, 8), ". . .   ");
    clearTarget();
    EXPECT_EQ(z_font_text(Z_FONT_LEFT, x, 0, font, 3, shown.c_str()), result);
    EXPECT_EQ(row(0), fixedRow);
}

// ------------------------------------------------------- char, int, float

TEST_F(Font, NumbersAndCharactersAreFormattedThenDrawn) {
    const int32_t font = load(kAll, Z_FONT_ALL);
    using Draw = std::function<int32_t(int32_t flags, int32_t x)>;
    struct Case {
        Draw draw;
        int32_t flags, x;
        const char* shown;
    };
    auto character = [font](char ch) {
        return [=](int32_t flags, int32_t x) { return z_font_char(flags, x, 0, font, 3, ch); };
    };
    auto integer = [font](int32_t v) {
        return [=](int32_t flags, int32_t x) { return z_font_int(flags, x, 0, font, 3, v); };
    };
    auto real = [font](float v) {
        return [=](int32_t flags, int32_t x) { return z_font_float(flags, x, 0, font, 3, v); };
    };
    const Case cases[] = {
        {character('x'), Z_FONT_LEFT, 10, "x"},
        {integer(-12), Z_FONT_LEFT, 10, "-12"},
        {integer(0), Z_FONT_CENTER, 160, "0"},
        {integer(INT_MIN), Z_FONT_RIGHT, 300, "-2147483648"},
        {real(1.5f), Z_FONT_LEFT, 10, "1.500000"},
        // the longest a float formats to
        {real(-FLT_MAX), Z_FONT_RIGHT, 319, "-340282346638528859811704183484516925440.000000"},
    };
    for (const Case& c : cases) {
        clearTarget();
        const int32_t result = c.draw(c.flags, c.x);
        const std::string drawn = row(0);
        clearTarget();
        EXPECT_EQ(result, z_font_text(c.flags, c.x, 0, font, 3, c.shown)) << c.shown;
        EXPECT_EQ(drawn, row(0)) << c.shown;
    }
}

}  // namespace
