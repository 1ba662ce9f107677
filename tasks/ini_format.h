// The launcher INI files' format: the three locations a program can be
// found in with the templates of the lines written for it, the lines the
// tool writes and appends, reading a key back from a line, and the name
// filters for INI files, images and programs. Only text rules: nothing here
// touches a file.
#pragma once
#include <dirent.h>
#include <cstddef>
#include <cstdint>

#include "names.h"

// A location: the word the command line names it by, its item in the
// location menu, its root (a device path) and the templates of the path and
// icon lines written for a program found under it; each template takes the
// program's path relative to the root, without its ".gpe".
struct Location {
    const char* word;
    const char* label;
    const char* root;
    const char* pathFormat;
    const char* iconFormat;
};

// Indices into `locations`: the game folder, the whole SD card, the NAND.
constexpr int32_t LOCATION_GAME = 0;
constexpr int32_t LOCATION_SD = 1;
constexpr int32_t LOCATION_NAND = 2;
constexpr int32_t LOCATION_COUNT = 3;

// The three locations, in the location menu's order (the command line's
// default first).
extern const Location locations[LOCATION_COUNT];
// The location of that word, or null.
const Location* ini_locationNamed(const char* word);

// The value of `key` in one line, as a new string, or null when the line
// does not set the key or the value is not usable (quoting rules).
char* extractArg(const char* line, const char* key);
// The endings of INI files, images and programs.
constexpr const char* INI_ENDING = ".ini";
constexpr const char* PNG_ENDING = ".png";
constexpr const char* GPE_ENDING = ".gpe";

// Listing filters: 1 for a visible name ending in ".ini" / ".png".
int isIni(const struct dirent* entry);
int isPng(const struct dirent* entry);
// 1 for a visible name ending in ".gpe", the program test.
int32_t ini_isGpeName(const char* name);

// 1 when the text can stand inside a quoted value: no control character
// (the line reader would end the line there) and no double quote.
int32_t ini_fitsInValue(const char* text);
// 1 when a FAT card, the device's, can hold a file of this name: none of
// the characters FAT refuses ("*:<>?\| and control characters), no dot or
// space at its end, and at most `longest` bytes.
int32_t ini_nameAllowed(const char* name, long longest);
// The four lines of a new INI file naming the program `name` in the menu,
// whose path relative to the location's root is `relative` and its icon's
// `iconRelative` (both without their endings), as a new string.
char* ini_fileBytes(const Location* location, const char* name, const char* relative,
                    const char* iconRelative);
// The line appended for an icon (its path relative to the game folder),
// after a line feed when the file's last byte `lastByte` is not one. A new
// string.
char* ini_iconLine(const char* icon, char lastByte);
