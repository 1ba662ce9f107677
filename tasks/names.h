// Rules on names that the tasks share, below every other module: ASCII
// letter case, which is all a FAT card folds (and all the tool folds), and
// a file name's ending.
#pragma once
#include <cstdint>

// The letter in lower case, for ASCII letters; any other byte as it is.
constexpr char names_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
// 1 when the two names are the same in ASCII letters of any case.
int32_t names_sameAnyCase(const char* a, const char* b);
// 1 for a visible name longer than its four-byte ending that ends with it:
// in lower case as written, or, where the card's file system ignores
// letter case (`anyCase`, FAT), in any letters ("FCEU.INI").
int32_t names_endsWith(const char* name, const char* ending, int32_t anyCase);
