// File helpers: a line reader over text files, sorted directory listings
// and small existence and type tests on paths.
#pragma once
#include <dirent.h>
#include <cstddef>
#include <cstdint>

#include "zel_pack_list.h"

// A line reader: its open file (-1 when the file did not open), the current
// line (owned, null before the first; its block holds lineCapacity bytes
// and is reused for the next line), the end flag (1 once the end of the
// file was read), and the bytes read ahead but not yet handed out as lines
// (buffer[start, end), owned). The file is read forward only, in large
// reads, so a small file costs one read and any file or pipe gives the same
// lines.
struct FileReader {
    int32_t fd;
    char* line;
    size_t lineCapacity;
    int32_t eof;
    char* buffer;
    size_t capacity;
    size_t start;
    size_t end;
};

// One entry of a listing: its name and the folder's path + "/" + name.
struct FilePath {
    char* name;
    char* path;
};

// A listing filter as scandir expects it: nonzero accepts the entry.
using FileFilter = int (*)(const struct dirent*);

// A reader over the file at path; a file that does not open reads as empty.
FileReader* z_file_makeReader(const char* path);
// A reader over a descriptor opened for reading (-1 reads as empty), which
// the reader owns from then on and closes with itself.
FileReader* z_file_adoptReader(int32_t fd);
// Reads the next non-empty line into reader->line: 1, or 0 when none is
// left. Any control character (0..31, 127) ends a line.
int32_t z_file_readLine(FileReader* reader);
// Closes the reader's file and makes it read from fd (-1 reads as empty)
// from its first byte, keeping its blocks: a caller that reads many small
// files one after another allocates for the first alone. The line keeps
// its last text until the next line is read.
void z_file_resetReader(FileReader* reader, int32_t fd);
// Closes the file and frees the reader and its line.
void z_file_freeReader(FileReader* reader);

// The entries of dir the filter accepts (null: z__file_selector), as a List
// of FilePath in ascending order of name; empty for a missing folder.
List* z_file_list(const char* dir, FileFilter filter);
// The same, but null when the folder cannot be listed (errno says why), so
// a caller can tell an empty folder from one that could not be read.
List* z_file_tryList(const char* dir, FileFilter filter);
// Frees a listing's entry.
void z_file_freeFilePath(FilePath* entry);
// The default filter: accepts names that are not empty and do not start
// with ".".
int z__file_selector(const struct dirent* entry);

// 1 when the path can be opened for reading (a folder too), else 0; asks
// without opening it.
int32_t z_file_exists(const char* path);
// 1 when the path opens as a folder, else 0.
int32_t z_file_dirExists(const char* path);
// 1 when stat says the path is a folder, else 0.
int32_t z_file_isDir(const char* path);
// The file's size in bytes, or -1 when stat fails.
int32_t z_file_size(const char* path);
// 1 when the file begins with key's bytes and a NUL byte, else 0.
int32_t z_file_hasKey(const char* path, const char* key);
