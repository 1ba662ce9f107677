// File helpers: a line reader over text files, sorted directory listings
// and small existence and type tests on paths.
#pragma once
#include <dirent.h>
#include <cstdint>
#include <cstdio>

#include "zel_pack_list.h"

struct FileReader {
    FILE* file;
    char* line;
    int32_t eof;
};

struct FilePath {
    char* name;
    char* path;
};

// A listing filter as scandir expects it: nonzero accepts the entry.
using FileFilter = int (*)(const struct dirent*);

FileReader* z_file_makeReader(const char* path);
int32_t z_file_readLine(FileReader* reader);
void z_file_freeReader(FileReader* reader);

List* z_file_list(const char* dir, FileFilter filter);
void z_file_freeFilePath(FilePath* entry);
int z__file_selector(const struct dirent* entry);

int32_t z_file_exists(const char* path);
int32_t z_file_dirExists(const char* path);
int32_t z_file_isDir(const char* path);
int32_t z_file_size(const char* path);
int32_t z_file_hasKey(const char* path, const char* key);
