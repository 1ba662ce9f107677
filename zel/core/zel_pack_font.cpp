// Bitmap fonts: glyph strips cut out of a sheet by their marker pixels into
// one sprite per character, tinted variants, text measuring, left, centred,
// right and monospaced layout, and text shortened to a width with "...".
// Owns the Font records and their table; the glyph sprites belong to the
// sprite registry, which frees them at shut-down.
#include "zel_pack_font.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "internal/zel_pixel.h"
#include "zel_pack_blit.h"
#include "zel_pack_mem.h"

namespace {

// Places in the glyph order (Z_FONT_CHARS).
constexpr int32_t kLastLetter = 51;  // 'z'
constexpr int32_t kFirstDigit = 52;  // '0'
constexpr int32_t kLastDigit = 61;  // '9'
static_assert(Z_FONT_NUM_CHARS == 93 && Z_FONT_CHARS[kLastLetter] == 'z' &&
              Z_FONT_CHARS[kFirstDigit] == '0' && Z_FONT_CHARS[kLastDigit] == '9');

constexpr int32_t kModeCellFromZero = 8;  // the digit '0' sets the cell width
constexpr int32_t kSpaceAdvance = 4;
constexpr int32_t kFittedChars = 252;  // what the 256-byte "%s..." buffer holds

struct Font {
    Sprite* glyphs[256];  // indexed by the character as an unsigned byte
    int32_t cellWidth;
};

Font** fonts = nullptr;
int32_t numFonts = 0;

int32_t addFont() {
    Font* font = static_cast<Font*>(z_mem_calloc(1, sizeof(Font)));
    Font** grown = static_cast<Font**>(z_mem_alloc(sizeof(Font*) * (numFonts + 1)));
    for (int32_t i = 0; i < numFonts; i++) grown[i] = fonts[i];
    grown[numFonts] = font;
    std::free(fonts);
    fonts = grown;
    return numFonts++;
}

inline Sprite* glyphOf(const Font* font, char ch) {
    return font->glyphs[static_cast<unsigned char>(ch)];
}

inline bool isLetter(char ch) { return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z'); }

// First and last index in Z_FONT_CHARS of what a strip in this mode holds.
void rangeOf(int32_t mode, int32_t& first, int32_t& last) {
    switch (mode & ~Z_FONT_ONECASE) {
        case Z_FONT_ALPHA:
            first = 0, last = kLastLetter;
            break;
        case Z_FONT_NUMERIC:
            first = kFirstDigit, last = kLastDigit;
            break;
        case Z_FONT_ALNUM:
            first = 0, last = kLastDigit;
            break;
        default:
            first = 0, last = Z_FONT_NUM_CHARS - 1;
            break;
    }
}

inline Pixel pixelAt(const Sheet* sheet, int32_t x, int32_t y) {
    return sheet->pixels[y * sheet->width + x];
}

// The first row below the top with the separator colour in the first
// column; a strip without that mark is as tall as its rectangle.
int32_t glyphHeight(const Sheet* strip, Pixel limit) {
    int32_t row = 1;
    while (row < strip->height && pixelAt(strip, 0, row) != limit) row++;
    return row;
}

// The marker column that ends the glyph starting at column first; the
// rectangle's edge when the marker is missing.
int32_t markerAfter(const Sheet* strip, int32_t first, Pixel limit) {
    int32_t column = first + 1;
    while (column < strip->width && pixelAt(strip, column, 0) != limit) column++;
    return column;
}

void cutGlyphs(Font* font, const Sheet* strip, Pixel limit, int32_t zoom, int32_t mode) {
    const int32_t height = glyphHeight(strip, limit);
    int32_t first, last;
    rangeOf(mode, first, last);
    int32_t column = 0;
    for (int32_t index = first; index <= last && column < strip->width; index++) {
        const int32_t marker = markerAfter(strip, column, limit);
        Sprite* glyph = z_blit_makeSpriteZoom(strip, column, 0, marker - column, height, zoom);
        const char ch = Z_FONT_CHARS[index];
        font->glyphs[static_cast<unsigned char>(ch)] = glyph;
        // 'A' comes before '0' in the strip, so with bit 8 the digit wins.
        if (ch == 'A' || ((mode & kModeCellFromZero) && ch == '0')) font->cellWidth = glyph->width;
        if ((mode & Z_FONT_ONECASE) && isLetter(ch)) {
            index++;
            font->glyphs[static_cast<unsigned char>(Z_FONT_CHARS[index])] = glyph;
        }
        column = marker + 1;
    }
}

// Pixels a character moves the pen by: a space 4, a glyph its width plus
// the one-pixel gap, a character without a glyph nothing.
int32_t advanceOf(const Font* font, char ch) {
    if (ch == ' ') return kSpaceAdvance;
    const Sprite* glyph = glyphOf(font, ch);
    return glyph ? glyph->width + 1 : 0;
}

// Width without the gap after the last glyph; -1 for the empty text.
int32_t measure(const Font* font, const char* text) {
    int32_t sum = 0;
    for (const char* p = text; *p; p++) sum += advanceOf(font, *p);
    return sum - 1;
}

// Aligns by the proportional width, then draws glyph by glyph. Characters
// without a glyph draw nothing and do not move the pen.
int32_t layOut(int32_t flags, int32_t x, int32_t y, int32_t fontId, int32_t blitter,
               const char* text) {
    const Font* font = fonts[fontId];
    const int32_t width = measure(font, text);
    if (flags & Z_FONT_CENTER) x -= width / 2;
    if (flags & Z_FONT_RIGHT) x -= width;
    const Blitter draw = z_blit_blitters[blitter];
    const bool mono = flags & Z_FONT_MONO;
    for (const char* p = text; *p; p++) {
        if (*p == ' ') {
            x += kSpaceAdvance;
            continue;
        }
        const Sprite* glyph = glyphOf(font, *p);
        if (!glyph) continue;
        if (mono) {
            draw(glyph, x + (font->cellWidth - glyph->width) / 2, y);
            x += font->cellWidth + 1;
        } else {
            draw(glyph, x, y);
            x += glyph->width + 1;
        }
    }
    return x;
}

}  // namespace

void z__font_set() {
    fonts = nullptr;
    numFonts = 0;
}

void z__font_free() {
    for (int32_t i = 0; i < numFonts; i++) std::free(fonts[i]);
    std::free(fonts);
    fonts = nullptr;
    numFonts = 0;
}

int32_t z_font_load(const Sheet* sheet, int32_t x, int32_t y, int32_t w, int32_t h, int32_t zoom,
                    int32_t mode) {
    const int32_t id = addFont();
    const Pixel limit = sheet->limit;
    Sheet* strip = z_blit_makeSheet2(sheet, x, y, w, h);
    cutGlyphs(fonts[id], strip, limit, zoom, mode);
    z_blit_freeSheet(strip);
    return id;
}

int32_t z_font_loadRGB(const Sheet* sheet, int32_t x, int32_t y, int32_t w, int32_t h, int32_t zoom,
                       int32_t mode, int32_t r, int32_t g, int32_t b) {
    const int32_t id = z_font_load(sheet, x, y, w, h, zoom, mode);
    const Pixel colour = z__blit_pack(r & 255, g & 255, b & 255);
    // Only opaque pixels change, so the glyphs' spans stay valid.
    for (Sprite* glyph : fonts[id]->glyphs) {
        if (!glyph) continue;
        Pixel* pixels = glyph->pixels;
        for (int32_t i = 0; i < glyph->width * glyph->height; i++)
            if (pixels[i] != glyph->transparent) pixels[i] = colour;
    }
    return id;
}

int32_t z_font_text(int32_t flags, int32_t x, int32_t y, int32_t font, int32_t blitter,
                    const char* text) {
    if (flags & Z_FONT_SAFE) return z_font_safe(flags, x, y, font, blitter, text);
    return layOut(flags, x, y, font, blitter, text);
}

int32_t z_font_safe(int32_t flags, int32_t x, int32_t y, int32_t font, int32_t blitter,
                    const char* text) {
    return layOut(flags, x, y, font, blitter, text);
}

// Drops characters from the end until the rest, the gap and "..." fit; with
// a limit narrower than "..." itself that leaves "..." alone. The shortened
// text is cut to what the 256-byte buffer holds, so the dots always show.
int32_t z_font_fixed(int32_t flags, int32_t x, int32_t y, int32_t fontId, int32_t blitter,
                     int32_t maxWidth, const char* text) {
    const Font* font = fonts[fontId];
    int32_t sum = measure(font, text) + 1;
    if (sum - 1 <= maxWidth) return z_font_text(flags, x, y, fontId, blitter, text);
    const int32_t dots = measure(font, "...");
    int32_t length = static_cast<int32_t>(std::strlen(text));
    // The copy's drawn width with the gap and the dots is (sum - 1) + 1 + dots.
    while (length > 0) {
        sum -= advanceOf(font, text[--length]);
        if (sum + dots <= maxWidth) break;
    }
    if (length > kFittedChars) length = kFittedChars;
    char fitted[256];
    std::snprintf(fitted, sizeof fitted, "%.*s...", static_cast<int>(length), text);
    return z_font_text(flags, x, y, fontId, blitter, fitted);
}

int32_t z_font_char(int32_t flags, int32_t x, int32_t y, int32_t font, int32_t blitter, char ch) {
    char text[2];
    std::snprintf(text, sizeof text, "%c", ch);
    return z_font_text(flags, x, y, font, blitter, text);
}

int32_t z_font_int(int32_t flags, int32_t x, int32_t y, int32_t font, int32_t blitter,
                   int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    return z_font_text(flags, x, y, font, blitter, text);
}

int32_t z_font_float(int32_t flags, int32_t x, int32_t y, int32_t font, int32_t blitter,
                     float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    return z_font_text(flags, x, y, font, blitter, text);
}

int32_t z_font_width(int32_t font, const char* text) { return measure(fonts[font], text); }
