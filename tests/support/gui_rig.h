// Shared rig for the screen-layout and menu-state tests: a running frame
// (the framework started up to its fonts) with a synthetic font
// sheet and four solid sprites standing in for the tool's artwork, plus
// readers that turn a pixel row back into the glyphs drawn on it.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "assets.h"
#include "devices_rig.h"
#include "gui.h"
#include "safety.h"

namespace gui_rig {

constexpr Pixel TRANSPARENT = 0xF81F;
constexpr Pixel MARKER = 0x07E0;
constexpr Pixel GLYPH = 0xFFFF;
constexpr int32_t GLYPH_HEIGHT = 5;

// Every glyph is a solid block 3 pixels wide, except the 1-pixel full stop.
constexpr int32_t glyphWidth(char ch) { return ch == '.' ? 1 : 3; }

constexpr Pixel pack(int32_t r, int32_t g, int32_t b) {
    return static_cast<Pixel>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

struct Rgb {
    int32_t r, g, b;
};
// One distinct tint per font index, so a glyph's colour names its font.
constexpr Rgb TINTS[9] = {{248, 248, 248}, {200, 200, 200}, {56, 100, 248},
                          {248, 100, 56},  {248, 56, 56},   {0, 180, 8},
                          {240, 240, 0},   {176, 176, 176}, {248, 96, 200}};
inline Pixel tint(int32_t font) { return pack(TINTS[font].r, TINTS[font].g, TINTS[font].b); }

// Sprite colours: safety bar, header/footer bar, item background, highlight,
// safety bar while the switch is off.
constexpr Pixel SPRITE_COLOURS[SPRITE_COUNT] = {0x0010, 0x4208, 0x8000, 0x0400, 0x0018};
constexpr int32_t SPRITE_SIZES[SPRITE_COUNT][2] = {
    {312, 17}, {312, 23}, {312, 17}, {312, 17}, {312, 17}};

// The strip: the glyphs of the font order (Z_FONT_CHARS) in rows 0-4, each
// followed by a marker column, the marker row 5; row 6 holds the sheet's
// marker and transparent pixels.
inline Sheet* makeFontSheet() {
    int32_t width = 0;
    for (int32_t i = 0; i < Z_FONT_NUM_CHARS; i++) width += glyphWidth(Z_FONT_CHARS[i]) + 1;
    const int32_t height = GLYPH_HEIGHT + 2;
    Pixel* pixels = static_cast<Pixel*>(z_mem_alloc(sizeof(Pixel) * width * height));
    for (int32_t i = 0; i < width * height; i++) pixels[i] = TRANSPARENT;
    int32_t x = 0;
    for (int32_t i = 0; i < Z_FONT_NUM_CHARS; i++) {
        for (int32_t g = 0; g < glyphWidth(Z_FONT_CHARS[i]); g++, x++)
            for (int32_t y = 0; y < GLYPH_HEIGHT; y++) pixels[y * width + x] = GLYPH;
        pixels[x++] = MARKER;
    }
    for (int32_t i = 0; i < width; i++) pixels[GLYPH_HEIGHT * width + i] = MARKER;
    pixels[width * height - 2] = MARKER;
    return z__blit_wrapSheet(pixels, width, height);
}

inline Sprite* makeSolidSprite(int32_t width, int32_t height, Pixel colour) {
    Sprite* sprite = z_blit_makeBlankSprite(width, height);
    for (int32_t i = 0; i < width * height; i++) sprite->pixels[i] = colour;
    return sprite;
}

struct Glyph {
    int32_t x;
    Pixel colour;
    bool operator==(const Glyph&) const = default;
};
inline void PrintTo(const Glyph& g, std::ostream* os) {
    *os << "{x " << g.x << ", colour 0x" << std::hex << g.colour << std::dec << "}";
}

// Appends the glyphs a left-aligned text would draw and returns the next x.
inline int32_t layout(std::vector<Glyph>& out, int32_t x, int32_t font, const std::string& text) {
    for (char ch : text) {
        if (ch == ' ') {
            x += 4;
            continue;
        }
        out.push_back({x, tint(font)});
        x += glyphWidth(ch) + 1;
    }
    return x;
}

inline int32_t textWidth(const std::string& text) {
    int32_t width = 0;
    for (char ch : text) width += ch == ' ' ? 4 : glyphWidth(ch) + 1;
    return width - 1;
}

inline Pixel pixelAt(int32_t x, int32_t y) { return z_pixels[y * z_width + x]; }

// The glyphs on row y between x0 and x1: runs that differ from the row's
// background (a bar's colour, or black beside the bar), each reported by
// its first column and colour.
inline std::vector<Glyph> glyphsInRow(int32_t y, int32_t x0, int32_t x1, Pixel background) {
    std::vector<Glyph> found;
    for (int32_t x = x0; x <= x1; x++) {
        const Pixel p = pixelAt(x, y);
        if (p == background || p == 0) continue;
        if (x == x0 || pixelAt(x - 1, y) != p) found.push_back({x, p});
    }
    return found;
}

// Standard output redirected into a temporary file until text() is called.
class StdoutCapture {
public:
    StdoutCapture() {
        fflush(stdout);
        saved = dup(1);
        char name[] = "/tmp/gui_stdout_XXXXXX";
        file = mkstemp(name);
        unlink(name);
        dup2(file, 1);
    }
    ~StdoutCapture() { restore(); }
    std::string text() {
        restore();
        std::string out;
        char buffer[4096];
        lseek(file, 0, SEEK_SET);
        for (ssize_t n; (n = read(file, buffer, sizeof buffer)) > 0;) out.append(buffer, n);
        return out;
    }

private:
    void restore() {
        if (saved < 0) return;
        fflush(stdout);
        dup2(saved, 1);
        close(saved);
        saved = -1;
    }
    int saved = -1;
    int file = -1;
};

// A 320x240 frame at 30 frames per second with the synthetic fonts and
// sprites in the tool's tables, an empty console and the switch on. The
// framework runs up to the fonts; the pacing starts again at 30 frames.
class GuiTest : public rig::FrameTest {
protected:
    GuiTest() : rig::FrameTest("font") {}
    void SetUp() override {
        rig::FrameTest::SetUp();
        zelSet.fps = 30;
        z__fps_set();
        Sheet* sheet = makeFontSheet();
        for (int32_t i = 0; i < 9; i++)
            fonts[i] = z_font_loadRGB(sheet, 0, 0, sheet->width, GLYPH_HEIGHT + 1, 1, Z_FONT_ALL,
                                      TINTS[i].r, TINTS[i].g, TINTS[i].b);
        z_blit_freeSheet(sheet);
        for (int32_t i = 0; i < SPRITE_COUNT; i++)
            sprites[i] = makeSolidSprite(SPRITE_SIZES[i][0], SPRITE_SIZES[i][1], SPRITE_COLOURS[i]);
        gui_makeConsole();
        dryRun = 1;
    }
    void TearDown() override {
        z_screen_custom(nullptr, nullptr);
        gui_freeConsole();
        rig::FrameTest::TearDown();
    }
};

}  // namespace gui_rig
