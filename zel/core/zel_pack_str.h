// String helpers: copies, pieces, trimming, one-character searches, path
// splitting and a small tokenizer. Every returned string is a new malloc
// block owned by the caller, except the tokenizer's current token.
#pragma once
#include <cstdint>

// A tokenizer over its own copies of a text and of its delimiter characters.
struct StrTok {
    char* text;
    char* delims;
    int32_t numDelims;
    int32_t index;  // where the search for the next token starts
    char* tok;  // the current token, or null before the first
};

// A copy of s.
char* z_str_dup(const char* s);
// The count strings that follow, joined in order.
char* z_str_merge(int32_t count, ...);
// An uninitialised block big enough for the count strings joined, with the
// terminator.
void* z_str_malloc2(int32_t count, ...);
// The characters of s from start up to end - 1.
char* z_str_sub(const char* s, int32_t start, int32_t end);
// s without leading and trailing white space (space, \t, \n, \v, \f, \r).
char* z_str_trim(const char* s);

// Position of the first ch in s, or -1.
int32_t z_str_firstIndex(const char* s, char ch);
// Position of the last ch in s, or -1.
int32_t z_str_lastIndex(const char* s, char ch);
// The text before the first ch, or null when s holds none.
char* z_str_getPrefixFirstFind(const char* s, char ch);
// The text before the last ch, or null when s holds none.
char* z_str_getPrefixLastFind(const char* s, char ch);
// The text after the first ch, or null when s holds none.
char* z_str_getSuffixFirstFind(const char* s, char ch);
// The text after the last ch, or null when s holds none.
char* z_str_getSuffixLastFind(const char* s, char ch);

// The text before the last "/", or "./" when there is none.
char* z_str_extractPath(const char* path);
// The text after the last "/" (the whole path when there is none).
char* z_str_extractFile(const char* path);
// The file part without its last "." and what follows.
char* z_str_extractName(const char* path);

// A tokenizer over text; every character of delims separates tokens.
StrTok* z_str_makeTok(const char* text, const char* delims);
// Moves to the next non-empty token: 1, or 0 when none is left (the
// previous token stays current).
int32_t z_str_nextTok(StrTok* tok);
// The current token, owned by the tokenizer; null before the first.
char* z_str_getTok(StrTok* tok);
// Frees the tokenizer, its copies and its current token.
void z_str_freeTok(StrTok* tok);
