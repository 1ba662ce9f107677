// String helpers: copies, pieces, trimming, one-character searches, path
// splitting and a small tokenizer. Every returned string is a new malloc
// block owned by the caller, except the tokenizer's current token.
#pragma once
#include <cstdint>

struct StrTok {
    char* text;
    char* delims;
    int32_t numDelims;
    int32_t index;
    char* tok;
};

char* z_str_dup(const char* s);
char* z_str_merge(int32_t count, ...);
void* z_str_malloc2(int32_t count, ...);
char* z_str_sub(const char* s, int32_t start, int32_t end);
char* z_str_trim(const char* s);

int32_t z_str_firstIndex(const char* s, char ch);
int32_t z_str_lastIndex(const char* s, char ch);
char* z_str_getPrefixFirstFind(const char* s, char ch);
char* z_str_getPrefixLastFind(const char* s, char ch);
char* z_str_getSuffixFirstFind(const char* s, char ch);
char* z_str_getSuffixLastFind(const char* s, char ch);

char* z_str_extractPath(const char* path);
char* z_str_extractFile(const char* path);
char* z_str_extractName(const char* path);

StrTok* z_str_makeTok(const char* text, const char* delims);
int32_t z_str_nextTok(StrTok* tok);
char* z_str_getTok(StrTok* tok);
void z_str_freeTok(StrTok* tok);
