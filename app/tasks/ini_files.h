// The launcher INI files of the game folder as the tasks read them: the
// folder's listing and the values a file's lines give for a key.
#pragma once
#include "zel_pack_list.h"

// The INI files of the game folder (its place on this machine), a List of
// FilePath in alphabetical order (empty when it cannot be listed).
List* iniFiles_list(const char* gameFolder);
// Releases a listing made by z_file_list and every FilePath in it.
void iniFiles_freeListing(List* listing);
// The first value the file's lines give for the key, or null; reading
// stops at that line. A new string.
char* iniFiles_firstValue(const char* file, const char* key);
// The last values the file's lines give for "path" and "icon" (null when
// none), as new strings.
void iniFiles_lastValues(const char* file, char** path, char** icon);
