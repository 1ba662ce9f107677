// The tool's asset tables and the key names its controls give. load fills
// the tables, unload frees the controls; the fonts and sprites belong to
// their framework modules.
#include "assets.h"

#include <cctype>
#include <cstring>

Input* controls[CONTROL_COUNT];
int32_t fonts[FONT_COUNT];
Sprite* sprites[SPRITE_COUNT];

void control_keyName(const char* buttonName, char* name, size_t size) {
    const char* dot = strrchr(buttonName, '.');
    const char* from = dot != nullptr ? dot + 1 : buttonName;
    size_t i = 0;
    for (; from[i] != '\0' && i + 1 < size; i++)
        name[i] = static_cast<char>(toupper(static_cast<unsigned char>(from[i])));
    name[i] = '\0';
}
