// The launcher INI files' text rules: the locations (words, labels, roots,
// templates), the bytes of a new file and of an appended icon line,
// extractArg's quoting rules and the name filters. Owns the locations table.
#include "ini_format.h"

#include <cstdio>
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

char* extractArg(const char* line, const char* key) {
    char* left = z_str_getPrefixFirstFind(line, '=');
    if (left == nullptr) return nullptr;
    char* right = z_str_getSuffixFirstFind(line, '=');
    char* name = z_str_trim(left);
    char* value = z_str_trim(right);
    free(left);
    free(right);
    const int32_t matches = strcmp(name, key) == 0;
    free(name);
    const size_t length = strlen(value);
    const int32_t opens = length > 0 && value[0] == '"';
    const int32_t closes = length > 0 && value[length - 1] == '"';
    char* result = nullptr;
    if (!matches || length < 2) {
        result = nullptr;
    } else if (opens && closes && length >= 4) {
        result = z_str_sub(value, 1, static_cast<int32_t>(length - 1));
    } else if (!opens && !closes) {
        result = value;
        value = nullptr;
    }
    free(value);
    return result;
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

// Each template has the one %s of a relative path.
char* ini_fileBytes(const Location* location, const char* name, const char* relative,
                    const char* iconRelative) {
    const char* formats[] = {location->pathFormat, location->iconFormat};
    const char* values[] = {relative, iconRelative};
    char* lines[2];
    for (int32_t i = 0; i < 2; i++) {
        const int length = snprintf(nullptr, 0, formats[i], values[i]);
        lines[i] = static_cast<char*>(z_mem_alloc(static_cast<size_t>(length) + 1));
        snprintf(lines[i], static_cast<size_t>(length) + 1, formats[i], values[i]);
    }
    char* bytes = z_str_merge(5, "[info]\nname=\"", name, "\"\n", lines[0], lines[1]);
    free(lines[0]);
    free(lines[1]);
    return bytes;
}

char* ini_iconLine(const char* icon, char lastByte) {
    return z_str_merge(4, lastByte == '\n' ? "" : "\n", "icon=\"/", icon, "\"\n");
}
