// The launcher INI files' text rules: the locations (words, labels, roots,
// templates), the bytes of a new file and of an appended icon line,
// extractArg's quoting rules and the name filters. Owns the locations table.
#include "ini_format.h"

#include <cstdlib>
#include <cstring>

#include "card.h"
#include "zel_pack_mem.h"
#include "zel_pack_str.h"

const Location locations[LOCATION_COUNT] = {
    {"game", "The 'game' folder", CARD_GAME, "path=\"%s.gpe\"\n", "icon=\"%s.png\"\n"},
    {"sd", "The entire SD card", CARD_SD, "path=\"/..%s.gpe\"\n", "icon=\"/..%s.png\"\n"},
    {"nand", "Internal Memory (NAND)", CARD_NAND, "path=\"/../../nand%s.gpe\"\n",
     "icon=\"/../../nand%s.png\"\n"},
};

const Location* ini_locationNamed(const char* word) {
    for (const Location& location : locations)
        if (strcmp(location.word, word) == 0) return &location;
    return nullptr;
}

namespace {

// White space of the POSIX locale's space class, as the framework's trim
// takes it.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The bounds of [begin, end) without the white space at either end.
void trimmed(const char** begin, const char** end) {
    while (*begin < *end && isSpace(**begin)) ++*begin;
    while (*end > *begin && isSpace((*end)[-1])) --*end;
}

}  // namespace

// The line is read where it lies: every INI file's every line comes here,
// and only a value that is kept is copied.
char* extractArg(const char* line, const char* key) {
    const char* equals = strchr(line, '=');
    if (equals == nullptr) return nullptr;
    const char* name = line;
    const char* nameEnd = equals;
    trimmed(&name, &nameEnd);
    const size_t keyLength = strlen(key);
    if (static_cast<size_t>(nameEnd - name) != keyLength || memcmp(name, key, keyLength) != 0)
        return nullptr;
    const char* value = equals + 1;
    const char* valueEnd = value + strlen(value);
    trimmed(&value, &valueEnd);
    const auto length = static_cast<int32_t>(valueEnd - value);
    if (length < 2) return nullptr;
    const int32_t opens = value[0] == '"';
    const int32_t closes = valueEnd[-1] == '"';
    if (opens && closes && length >= 4) return z_str_sub(value, 1, length - 1);
    if (!opens && !closes) return z_str_sub(value, 0, length);
    return nullptr;
}

int isIni(const struct dirent* entry) { return names_endsWith(entry->d_name, INI_ENDING, 0); }
int isPng(const struct dirent* entry) { return names_endsWith(entry->d_name, PNG_ENDING, 0); }
int32_t ini_isGpeName(const char* name) { return names_endsWith(name, GPE_ENDING, 0); }

int32_t ini_fitsInValue(const char* text) {
    for (const char* c = text; *c != '\0'; c++) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte < 32 || byte == 127 || byte == '"') return 0;
    }
    return 1;
}

int32_t ini_nameAllowed(const char* name, long longest) {
    const size_t length = strlen(name);
    if (length == 0 || static_cast<long>(length) > longest) return 0;
    if (name[length - 1] == '.' || name[length - 1] == ' ') return 0;
    for (const char* c = name; *c != '\0'; c++) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte < 32 || byte == 127 || strchr("\"*:<>?\\|", byte) != nullptr) return 0;
    }
    return 1;
}

// Each template has the one %s of a relative path: the file is its parts
// copied one after another into one block, each measured once (a new file
// for each of thousands of programs, where printf's engine would run four
// times).
char* ini_fileBytes(const Location* location, const char* name, const char* relative,
                    const char* iconRelative) {
    const char* path = strstr(location->pathFormat, "%s");
    const char* icon = strstr(location->iconFormat, "%s");
    const char* parts[] = {"[info]\nname=\"",    name,         "\"\n",
                           location->pathFormat, relative,     path + 2,
                           location->iconFormat, iconRelative, icon + 2};
    constexpr int32_t kParts = sizeof parts / sizeof parts[0];
    size_t lengths[kParts];
    size_t total = 0;
    for (int32_t i = 0; i < kParts; i++) {
        // A template's text before its %s; every other part whole.
        lengths[i] = parts[i] == location->pathFormat   ? static_cast<size_t>(path - parts[i])
                     : parts[i] == location->iconFormat ? static_cast<size_t>(icon - parts[i])
                                                        : strlen(parts[i]);
        total += lengths[i];
    }
    auto* bytes = static_cast<char*>(z_mem_alloc(total + 1));
    char* at = bytes;
    for (int32_t i = 0; i < kParts; i++) {
        memcpy(at, parts[i], lengths[i]);
        at += lengths[i];
    }
    *at = '\0';
    return bytes;
}

char* ini_iconLine(const char* icon, char lastByte) {
    return z_str_merge(4, lastByte == '\n' ? "" : "\n", "icon=\"/", icon, "\"\n");
}
