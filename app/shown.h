// Texts as the screen's full fonts can draw them. Names come as the card
// holds them, most often UTF-8; the fonts hold the 93 characters of
// Z_FONT_CHARS and the space. A letter with an accent is drawn as its base
// letter ("Ñandú" as "Nandu"), and any other character the fonts lack as a
// question mark, which no name on the device's FAT cards can hold, so no
// letter is dropped in silence. A line too wide for its place is cut in
// its middle ("A Rather Lo...Number 10.ini"): its start and its end, where
// names differ, stay.
#pragma once
#include <cstdint>

// The character that stands in for one the fonts lack.
constexpr char SHOWN_STAND_IN = '?';

// The text with every character the fonts lack replaced: a letter with an
// accent (U+00C0 to U+017F) by its base letter, any other by the stand-in;
// a byte that starts no UTF-8 sequence is taken as a Latin-1 character. A
// new string.
char* shown_text(const char* text);
// The text (one shown_text gave) fitted to maxWidth pixels in the font:
// itself when it fits, else its start and its end with "..." between, the
// end given up to half the room. A new string.
char* shown_fit(int32_t font, const char* text, int32_t maxWidth);
