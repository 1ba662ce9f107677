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

// Load modes.
constexpr int32_t Z_FONT_ALL = 1;
constexpr int32_t Z_FONT_ALNUM = 2;
constexpr int32_t Z_FONT_ALPHA = 4;
constexpr int32_t Z_FONT_NUMERIC = 8;
constexpr int32_t Z_FONT_ONECASE = 16;

// Text flags.
constexpr int32_t Z_FONT_LEFT = 1;
constexpr int32_t Z_FONT_CENTER = 2;
constexpr int32_t Z_FONT_RIGHT = 4;
constexpr int32_t Z_FONT_MONO = 8;
constexpr int32_t Z_FONT_SAFE = 16;

void z__font_set();
void z__font_free();
int32_t z_font_load(const Sheet* sheet, int32_t x, int32_t y, int32_t w, int32_t h, int32_t zoom,
                    int32_t mode);
int32_t z_font_loadRGB(const Sheet* sheet, int32_t x, int32_t y, int32_t w, int32_t h, int32_t zoom,
                       int32_t mode, int32_t r, int32_t g, int32_t b);
int32_t z_font_text(int32_t flags, int32_t x, int32_t y, int32_t font, int32_t blitter,
                    const char* text);
int32_t z_font_safe(int32_t flags, int32_t x, int32_t y, int32_t font, int32_t blitter,
                    const char* text);
int32_t z_font_fixed(int32_t flags, int32_t x, int32_t y, int32_t font, int32_t blitter,
                     int32_t maxWidth, const char* text);
int32_t z_font_char(int32_t flags, int32_t x, int32_t y, int32_t font, int32_t blitter, char ch);
int32_t z_font_int(int32_t flags, int32_t x, int32_t y, int32_t font, int32_t blitter,
                   int32_t value);
int32_t z_font_float(int32_t flags, int32_t x, int32_t y, int32_t font, int32_t blitter,
                     float value);
int32_t z_font_width(int32_t font, const char* text);
