// Bitmap fonts cut from a strip in a sheet: loading and tinting, measuring,
// aligned, monospaced and safe drawing, and fitting text to a width.
#pragma once
#include <cstdint>

struct Sheet;

// The glyph order of every strip: the 26 letters each capital first, the
// digits, then 31 signs. Fonts cut their strips in this order.
constexpr char Z_FONT_CHARS[] =
    "AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz0123456789_-+=*/"
    "\\&$@!?'\"()[]{}.,~:;%^#<>|";
// How many characters Z_FONT_CHARS holds (93), its terminator not counted.
constexpr int32_t Z_FONT_NUM_CHARS = sizeof Z_FONT_CHARS - 1;

// Load modes: which part of the glyph order a strip holds.
constexpr int32_t Z_FONT_ALL = 1;  // all 93 characters
constexpr int32_t Z_FONT_ALNUM = 2;  // letters and digits
constexpr int32_t Z_FONT_ALPHA = 4;  // letters only
constexpr int32_t Z_FONT_NUMERIC = 8;  // digits only
// Added to a mode: one glyph per letter pair serves the capital and the
// small letter.
constexpr int32_t Z_FONT_ONECASE = 16;

// Text flags.
constexpr int32_t Z_FONT_LEFT = 1;  // the text starts at x
constexpr int32_t Z_FONT_CENTER = 2;  // the text is centred on x
constexpr int32_t Z_FONT_RIGHT = 4;  // the text ends at x - 1
// Every glyph centred in a cell as wide as the glyph 'A' (with bit 8 in the
// load mode, the glyph '0').
constexpr int32_t Z_FONT_MONO = 8;
constexpr int32_t Z_FONT_SAFE = 16;  // z_font_text hands the call to z_font_safe

// Start hook: no fonts yet.
void z__font_set();
// Stop hook: frees the font records (the glyph sprites go with the registry).
void z__font_free();
// Cuts a font from the strip in rectangle (x, y, w, h) of the sheet, glyphs
// zoomed zoom times; returns the font's id, 0 for the first.
int32_t z_font_load(const Sheet* sheet, int32_t x, int32_t y, int32_t w, int32_t h, int32_t zoom,
                    int32_t mode);
// As z_font_load, then paints every opaque glyph pixel in (r, g, b 0..255).
int32_t z_font_loadRGB(const Sheet* sheet, int32_t x, int32_t y, int32_t w, int32_t h, int32_t zoom,
                       int32_t mode, int32_t r, int32_t g, int32_t b);
// Draws text with its top edge at y through blitter index 0..5
// (z_blit_blitters); returns the x where following text would start.
int32_t z_font_text(int32_t flags, int32_t x, int32_t y, int32_t font, int32_t blitter,
                    const char* text);
// As z_font_text; characters without a glyph draw nothing.
int32_t z_font_safe(int32_t flags, int32_t x, int32_t y, int32_t font, int32_t blitter,
                    const char* text);
// As z_font_text, the text shortened with "..." when wider than maxWidth.
int32_t z_font_fixed(int32_t flags, int32_t x, int32_t y, int32_t font, int32_t blitter,
                     int32_t maxWidth, const char* text);
// Draws one character as z_font_text does.
int32_t z_font_char(int32_t flags, int32_t x, int32_t y, int32_t font, int32_t blitter, char ch);
// Draws value in decimal as z_font_text does.
int32_t z_font_int(int32_t flags, int32_t x, int32_t y, int32_t font, int32_t blitter,
                   int32_t value);
// Draws value with "%f" (six decimals) as z_font_text does.
int32_t z_font_float(int32_t flags, int32_t x, int32_t y, int32_t font, int32_t blitter,
                     float value);
// The text's width in pixels: each glyph's width plus a 1-pixel gap, 4 per
// space, without the last gap (-1 for the empty text).
int32_t z_font_width(int32_t font, const char* text);
