// String helpers: copies, concatenation, substrings, trimming, one-character
// searches, cutting around a found character, path splitting and a small
// tokenizer. Every returned string is a new block owned by the caller,
// except the tokenizer's current token, which the tokenizer owns.
#include "zel_pack_str.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "zel_pack_mem.h"

namespace {

// Copies `length` bytes from `from` into a new NUL-terminated string.
char* copyRange(const char* from, size_t length) {
    auto* out = static_cast<char*>(z_mem_alloc(length + 1));
    memcpy(out, from, length);
    out[length] = '\0';
    return out;
}

// Sums the lengths of `count` variadic strings.
size_t sumLengths(int32_t count, va_list args) {
    size_t total = 0;
    for (int32_t i = 0; i < count; i++) total += strlen(va_arg(args, const char*));
    return total;
}

// White space of the POSIX locale's space class, independent of any locale.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The text before position `at` (exclusive) or after it, or null when
// nothing was found there.
char* prefixAt(const char* s, int32_t at) { return at < 0 ? nullptr : copyRange(s, at); }
char* suffixAt(const char* s, int32_t at) { return at < 0 ? nullptr : z_str_dup(s + at + 1); }

bool isDelim(const StrTok* tok, char c) {
    for (int32_t i = 0; i < tok->numDelims; i++)
        if (tok->delims[i] == c) return true;
    return false;
}

}  // namespace

char* z_str_dup(const char* s) { return copyRange(s, strlen(s)); }

// Each part is measured once: the lengths of the first kMeasured parts are
// kept for the copy (every caller passes fewer), and only parts beyond them
// are measured again.
char* z_str_merge(int32_t count, ...) {
    constexpr int32_t kMeasured = 8;
    size_t lengths[kMeasured];
    va_list args;
    va_start(args, count);
    size_t total = 0;
    for (int32_t i = 0; i < count; i++) {
        const size_t length = strlen(va_arg(args, const char*));
        if (i < kMeasured) lengths[i] = length;
        total += length;
    }
    va_end(args);

    auto* out = static_cast<char*>(z_mem_alloc(total + 1));
    char* end = out;
    va_start(args, count);
    for (int32_t i = 0; i < count; i++) {
        const char* part = va_arg(args, const char*);
        const size_t length = i < kMeasured ? lengths[i] : strlen(part);
        memcpy(end, part, length);
        end += length;
    }
    va_end(args);
    *end = '\0';
    return out;
}

void* z_str_malloc2(int32_t count, ...) {
    va_list args;
    va_start(args, count);
    size_t total = sumLengths(count, args);
    va_end(args);
    return z_mem_alloc(total + 1);
}

char* z_str_sub(const char* s, int32_t start, int32_t end) {
    return copyRange(s + start, end - start);
}

char* z_str_trim(const char* s) {
    size_t begin = 0;
    size_t end = strlen(s);
    while (begin < end && isSpace(s[begin])) begin++;
    while (end > begin && isSpace(s[end - 1])) end--;
    return copyRange(s + begin, end - begin);
}

int32_t z_str_firstIndex(const char* s, char ch) {
    for (int32_t i = 0; s[i] != '\0'; i++)
        if (s[i] == ch) return i;
    return -1;
}

int32_t z_str_lastIndex(const char* s, char ch) {
    for (int32_t i = static_cast<int32_t>(strlen(s)) - 1; i >= 0; i--)
        if (s[i] == ch) return i;
    return -1;
}

char* z_str_getPrefixFirstFind(const char* s, char ch) {
    return prefixAt(s, z_str_firstIndex(s, ch));
}
char* z_str_getPrefixLastFind(const char* s, char ch) {
    return prefixAt(s, z_str_lastIndex(s, ch));
}
char* z_str_getSuffixFirstFind(const char* s, char ch) {
    return suffixAt(s, z_str_firstIndex(s, ch));
}
char* z_str_getSuffixLastFind(const char* s, char ch) {
    return suffixAt(s, z_str_lastIndex(s, ch));
}

char* z_str_extractPath(const char* path) {
    int32_t slash = z_str_lastIndex(path, '/');
    return slash < 0 ? z_str_dup("./") : copyRange(path, slash);
}

char* z_str_extractFile(const char* path) {
    return z_str_dup(path + z_str_lastIndex(path, '/') + 1);
}

char* z_str_extractName(const char* path) {
    const char* file = path + z_str_lastIndex(path, '/') + 1;
    int32_t dot = z_str_lastIndex(file, '.');
    return dot < 0 ? z_str_dup(file) : copyRange(file, dot);
}

StrTok* z_str_makeTok(const char* text, const char* delims) {
    auto* tok = static_cast<StrTok*>(z_mem_alloc(sizeof(StrTok)));
    tok->text = z_str_dup(text);
    tok->delims = z_str_dup(delims);
    tok->numDelims = static_cast<int32_t>(strlen(delims));
    tok->index = 0;
    tok->tok = nullptr;
    return tok;
}

int32_t z_str_nextTok(StrTok* tok) {
    const char* text = tok->text;
    int32_t start = tok->index;
    while (text[start] != '\0' && isDelim(tok, text[start])) start++;
    // Trailing separators produce no empty token; the previous one stays current.
    if (text[start] == '\0') return 0;
    int32_t end = start;
    while (text[end] != '\0' && !isDelim(tok, text[end])) end++;
    free(tok->tok);
    tok->tok = copyRange(text + start, end - start);
    tok->index = end;
    return 1;
}

char* z_str_getTok(StrTok* tok) { return tok->tok; }

void z_str_freeTok(StrTok* tok) {
    free(tok->text);
    free(tok->delims);
    free(tok->tok);
    free(tok);
}
