// Reading the launcher INI files of the game folder: listing them, and the
// first or last value a file's lines give for a key (through the
// framework's line reader, which ends a line at any control character).
#include "ini_files.h"

#include <cstdlib>

#include "ini_format.h"
#include "zel_pack_file.h"

namespace {

// Keeps the value of the line if it yields one, replacing the earlier one.
void keepLast(char** kept, const char* line, const char* key) {
    char* value = extractArg(line, key);
    if (value == nullptr) return;
    free(*kept);
    *kept = value;
}

}  // namespace

List* iniFiles_list(const char* gameFolder) { return z_file_list(gameFolder, isIni); }

void iniFiles_freeListing(List* listing) {
    while (z_list_iterate(listing)) {
        z_file_freeFilePath(static_cast<FilePath*>(listing->current->content));
    }
    z_list_free(listing);
}

char* iniFiles_firstValue(const char* file, const char* key) {
    FileReader* reader = z_file_makeReader(file);
    char* value = nullptr;
    while (value == nullptr && z_file_readLine(reader)) value = extractArg(reader->line, key);
    z_file_freeReader(reader);
    return value;
}

void iniFiles_lastValues(const char* file, char** path, char** icon) {
    *path = nullptr;
    *icon = nullptr;
    FileReader* reader = z_file_makeReader(file);
    while (z_file_readLine(reader)) {
        keepLast(path, reader->line, "path");
        keepLast(icon, reader->line, "icon");
    }
    z_file_freeReader(reader);
}
