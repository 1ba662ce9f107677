// The launcher INI files' text rules: the location templates, the bytes of
// a new file and of an appended icon line, extractArg's quoting rules and
// the name filters. Owns the locations table.
#include "ini_format.h"

#include <cstdlib>
#include <cstring>

#include "zel_pack_str.h"

// Each format takes exactly one %s, which ini_writeLines fills with the same text for both lines.
// The last two rows put no slash before it, so that text must bring its own: "/a/b" under /mnt/sd
// gives path="/../a/b.gpe".
const Location locations[LOCATION_COUNT] = {
    {"/mnt/sd/game", "path=\"%s.gpe\"\n", "icon=\"%s.png\"\n"},
    {"/mnt/sd", "path=\"/..%s.gpe\"\n", "icon=\"/..%s.png\"\n"},
    {"/mnt/nand", "path=\"/../../nand%s.gpe\"\n", "icon=\"/../../nand%s.png\"\n"},
};

namespace {

// A visible name longer than its four-byte ending, which it ends with in
// lower case.
int32_t hasEnding(const char* name, const char* ending) {
    const size_t length = strlen(name);
    // The length test also keeps the subtraction below from reaching before the start of the name.
    if (length == 0 || name[0] == '.' || length <= 4) return 0;
    return strcmp(name + length - 4, ending) == 0;
}

}  // namespace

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
    // A value of one character gives null, even for the right key.
    if (!matches || length < 2) {
        result = nullptr;
    } else if (opens && closes && length >= 4) {
        // The end index is exclusive: "ab" with its quotes has length 4, so bytes 1 and 2 are
        // taken. Shorter quoted values give null, as does a quote at one end only.
        result = z_str_sub(value, 1, static_cast<int32_t>(length - 1));
    } else if (!opens && !closes) {
        result = value;
        // The result now owns the string, so the free below must find null.
        value = nullptr;
    }
    free(value);
    return result;
}

int isIni(const struct dirent* entry) { return hasEnding(entry->d_name, ".ini"); }
int isPng(const struct dirent* entry) { return hasEnding(entry->d_name, ".png"); }
int32_t isGpeName(const char* name) { return hasEnding(name, ".gpe"); }

int32_t ini_fitsInValue(const char* text) {
    for (const char* c = text; *c != '\0'; c++) {
        // Unsigned, so that bytes from 128 up (UTF-8 letters) don't turn negative and fail as
        // control characters.
        const auto byte = static_cast<unsigned char>(*c);
        if (byte < 32 || byte == 127 || byte == '"') return 0;
    }
    return 1;
}

int32_t ini_nameAllowed(const char* name, long longest) {
    const size_t length = strlen(name);
    // The limit counts bytes, not letters.
    if (length == 0 || static_cast<long>(length) > longest) return 0;
    if (name[length - 1] == '.' || name[length - 1] == ' ') return 0;
    for (const char* c = name; *c != '\0'; c++) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte < 32 || byte == 127 || strchr("\"*:<>?\\|", byte) != nullptr) return 0;
    }
    return 1;
}

int32_t ini_writeLines(FILE* out, const Location* location, const char* baseName,
                       const char* relative) {
    // A failed line doesn't stop the later ones, but the result stays 0. Output is buffered, so a
    // full card may show only when the caller flushes or closes.
    int failed = fprintf(out, "[info]\n") < 0;
    failed |= fprintf(out, "name=\"%s\"\n", baseName) < 0;
    failed |= fprintf(out, location->pathFormat, relative) < 0;
    failed |= fprintf(out, location->iconFormat, relative) < 0;
    return !failed;
}

char* ini_iconLine(const char* icon, char lastByte) {
    // Without the leading line feed, the icon line would join an unfinished last line.
    return z_str_merge(4, lastByte == '\n' ? "" : "\n", "icon=\"/", icon, "\"\n");
}
