// The launcher INI files of the game folder as the tasks read them: the
// folder's listing and the values a file's lines give for a key. Only
// regular files are read, opened without blocking: a FIFO would wait for a
// writer and a device such as /dev/zero never ends, so either would hang a
// task; anything else reads as a file without lines.
#pragma once
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

#include "zel_pack_file.h"
#include "zel_pack_list.h"

// What reading an INI file found: whether it is a regular file that was
// read, and which file it is (device and inode).
struct IniFacts {
    int32_t regular;
    uint64_t device;
    uint64_t inode;
};

// A file's bytes as read: their number, their hash (byte_set.h) and the
// last of them (a line feed for an empty file).
struct Contents {
    int64_t size;
    uint64_t hash;
    char last;
};

// The INI files of a listing in byte order of their names; each record's
// path and name (the path's last part) lie in the listing's one block of
// text, which the listing owns with the records.
struct IniListing {
    FilePath* files;
    int32_t count;
    char* text;
};

// The INI files of the game folder (its place on this machine): names
// ending in ".ini", in any letters where `anyCase` (the folder's file
// system ignores case). 1, or 0 when the folder cannot be listed (errno
// says why; the listing is then empty).
int32_t iniFiles_list(const char* gameFolder, int32_t anyCase, IniListing* listing);
// Releases a listing made by iniFiles_list.
void iniFiles_freeIniListing(IniListing* listing);
// Releases a listing made by z_file_list and every FilePath in it.
void iniFiles_freeListing(List* listing);
// The first value the file's lines give for the key, or null; reading
// stops at that line. A new string. `facts`, when given, receives what the
// reading found.
char* iniFiles_firstValue(const char* file, const char* key, IniFacts* facts);
// The last values the file's lines give for "path" and "icon" (null when
// none), as new strings, what the reading found and the whole file's
// contents (size, hash, last byte; a size of -1 when it could not be read).
void iniFiles_lastValues(const char* file, char** path, char** icon, IniFacts* facts,
                         Contents* contents);
// The first value the file's lines give for "path" and the last ones for
// "path" and "icon" (each null when none), as new strings, from one
// reading.
void iniFiles_pathValues(const char* file, char** firstPath, char** lastPath, char** lastIcon);
// The size and hash of the regular file at the path (a link is not
// followed), read in pieces: 0, or the errno (ELOOP for a link, ENODEV for
// no regular file).
int32_t iniFiles_hashOf(const char* path, Contents* contents);
