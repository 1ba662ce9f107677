// Turning names into what the fonts can draw, and cutting lines in their
// middle. Owns the table of base letters.
#include "shown.h"

#include <cstdlib>
#include <cstring>

#include "zel_pack_font.h"
#include "zel_pack_mem.h"

namespace {

// The base letter of each code point from U+00C0 to U+017F, the stand-in
// where there is none (Æ, ß, Œ, Þ, × ...).
constexpr uint32_t kFirstAccented = 0xC0;
constexpr char kBaseLetters[] =
    "AAAAAA?CEEEEIIIIDNOOOOO?OUUUUY??aaaaaa?ceeeeiiiidnooooo?ouuuuy?y"
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi??JjKk?LlLlLlL"
    "lLlNnNnNnn??OoOoOo??RrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZz?";
constexpr uint32_t kLastAccented = kFirstAccented + sizeof kBaseLetters - 2;

int32_t drawable(char c) { return c == ' ' || (c != '\0' && strchr(Z_FONT_CHARS, c) != nullptr); }

// The code point of the UTF-8 sequence at `text`, and its length in
// `length`; 0 when the bytes start no well-formed sequence.
uint32_t decode(const unsigned char* text, int32_t* length) {
    const unsigned char first = text[0];
    if (first < 0xC2 || first >= 0xF5) return 0;
    const int32_t more = first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : 1;
    uint32_t code = first & (0x3F >> more);
    for (int32_t i = 1; i <= more; i++) {
        if ((text[i] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (text[i] & 0x3F);
    }
    // Overlong forms and surrogates are no characters.
    if ((more == 2 && code < 0x800) || (more == 3 && code < 0x10000) ||
        (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF)
        return 0;
    *length = more + 1;
    return code;
}

char baseLetter(uint32_t code) {
    return code >= kFirstAccented && code <= kLastAccented ? kBaseLetters[code - kFirstAccented]
                                                           : SHOWN_STAND_IN;
}

// What a character adds to a line's width in the font: its glyph and the
// one-pixel gap, or 4 for a space (z_font_width's rule).
int32_t advance(int32_t font, char c) {
    const char one[2] = {c, '\0'};
    return c == ' ' ? 4 : z_font_width(font, one) + 1;
}

}  // namespace

char* shown_text(const char* text) {
    const size_t length = strlen(text);
    auto* shown = static_cast<char*>(z_mem_alloc(length + 1));
    size_t out = 0;
    for (const auto* at = reinterpret_cast<const unsigned char*>(text); *at != '\0';) {
        if (*at < 0x80) {
            shown[out++] =
                drawable(static_cast<char>(*at)) ? static_cast<char>(*at) : SHOWN_STAND_IN;
            at++;
            continue;
        }
        int32_t taken = 1;
        uint32_t code = decode(at, &taken);
        if (code == 0) code = *at;  // a Latin-1 byte
        shown[out++] = baseLetter(code);
        at += taken;
    }
    shown[out] = '\0';
    return shown;
}

// The widths are summed per character, so the cut costs one pass over the
// line however long it is.
char* shown_fit(int32_t font, const char* text, int32_t maxWidth) {
    if (z_font_width(font, text) <= maxWidth) {
        auto* copy = static_cast<char*>(z_mem_alloc(strlen(text) + 1));
        strcpy(copy, text);
        return copy;
    }
    const int32_t dots = 3 * advance(font, '.');
    // The shown line's width is the sum of its advances less the last gap.
    const int32_t room = maxWidth + 1 - dots;
    const size_t length = strlen(text);
    size_t tail = length;
    int32_t used = 0;
    while (tail > 0 && used + advance(font, text[tail - 1]) <= room / 2)
        used += advance(font, text[--tail]);
    size_t head = 0;
    while (head < tail && used + advance(font, text[head]) <= room)
        used += advance(font, text[head++]);
    auto* fitted = static_cast<char*>(z_mem_alloc(head + 3 + (length - tail) + 1));
    memcpy(fitted, text, head);
    memcpy(fitted + head, "...", 3);
    memcpy(fitted + head + 3, text + tail, length - tail + 1);
    return fitted;
}
