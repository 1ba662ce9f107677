// Reading the launcher INI files of the game folder: listing them, the
// first or last value a file's lines give for a key (through the
// framework's line reader, which ends a line at any control character) and
// a whole file's size and hash, read in pieces. Every file is opened
// without blocking and read only once fstat says it is a regular file.
// Owns the one line reader all files are read through.
#include "ini_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "array.h"
#include "byte_set.h"
#include "ini_format.h"
#include "zel_pack_file.h"
#include "zel_pack_mem.h"
#include "zel_pack_str.h"

namespace {

// Keeps the value of the line if it yields one, replacing the earlier one.
void keepLast(char** kept, const char* line, const char* key) {
    char* value = extractArg(line, key);
    if (value == nullptr) return;
    free(*kept);
    *kept = value;
}

// Names ending in ".ini" in any letters; the lower-case rule, where it
// holds, is applied after the listing.
int anyCaseIni(const struct dirent* entry) { return names_endsWith(entry->d_name, INI_ENDING, 1); }

// The file opened for reading when it is a regular file, else -1 with the
// reason in `error` (ENODEV for a file that is not regular). O_NONBLOCK
// makes the open of a FIFO return at once; it changes nothing for the
// reads of a regular file.
int openRegular(const char* file, IniFacts* facts, int32_t* error) {
    *facts = {0, 0, 0};
    const int fd = open(file, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        *error = S_ISREG(status.st_mode) ? errno : ENODEV;
        close(fd);
        return -1;
    }
    *facts = {1, static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
    return fd;
}

// The one reader every file is read through, made for the first: a task
// reads thousands of small files one after another, and each would cost
// the reader's blocks again. It lives until the process ends.
FileReader* shared = nullptr;

// The reader over the file when it is regular, else one that gives no
// line; doneWith closes its file.
FileReader* readerOf(const char* file, IniFacts* facts) {
    IniFacts ignored;
    int32_t error = 0;
    const int fd = openRegular(file, facts != nullptr ? facts : &ignored, &error);
    if (shared == nullptr)
        shared = z_file_adoptReader(fd);
    else
        z_file_resetReader(shared, fd);
    return shared;
}

void doneWith(FileReader* reader) { z_file_resetReader(reader, -1); }

// The whole contents of an open file, read from its first byte whatever the
// descriptor's offset: 1, or 0 with the errno in `error`.
int32_t contentsOf(int fd, Contents* contents, int32_t* error) {
    *contents = {0, BYTE_HASH_START, '\n'};
    char buffer[16384];
    for (;;) {
        const ssize_t got = pread(fd, buffer, sizeof buffer, contents->size);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            *error = errno;
            return 0;
        }
        if (got == 0) return 1;
        contents->size += got;
        contents->hash = byteSet_hashMore(contents->hash, buffer, static_cast<size_t>(got));
        contents->last = buffer[got - 1];
    }
}

}  // namespace

// The names are gathered in one block and the paths made in another, so
// that a listing of thousands of files costs a handful of allocations.
int32_t iniFiles_list(const char* gameFolder, int32_t anyCase, IniListing* listing) {
    *listing = {nullptr, 0, nullptr};
    DIR* dir = opendir(gameFolder);
    if (dir == nullptr) return 0;
    FileFilter accepts = anyCase ? anyCaseIni : isIni;
    size_t* starts = nullptr;  // where each name starts in `names`
    int32_t capacity = 0;
    char* names = nullptr;
    size_t length = 0, room = 0;
    int error = 0;
    for (;;) {
        errno = 0;
        const struct dirent* entry = readdir(dir);
        if (entry == nullptr) {
            error = errno;
            break;
        }
        if (!accepts(entry)) continue;
        const size_t size = strlen(entry->d_name) + 1;
        if (length + size > room) {
            room = room > 0 ? room * 2 : 512;
            while (room < length + size) room *= 2;
            auto* grown = static_cast<char*>(z_mem_alloc(room));
            if (length > 0) memcpy(grown, names, length);
            free(names);
            names = grown;
        }
        memcpy(names + length, entry->d_name, size);
        array_room(&starts, listing->count, &capacity);
        starts[listing->count++] = length;
        length += size;
    }
    closedir(dir);
    if (error != 0) {
        free(starts);
        free(names);
        *listing = {nullptr, 0, nullptr};
        errno = error;
        return 0;
    }
    array_sort(starts, listing->count,
               [names](size_t a, size_t b) { return strcmp(names + a, names + b) < 0; });
    // Each path is the folder, "/" and the name: the names' bytes and, for
    // each, the folder's and the slash.
    const size_t folderLength = strlen(gameFolder);
    const auto count = static_cast<size_t>(listing->count);
    listing->text = static_cast<char*>(z_mem_alloc(length + count * (folderLength + 1) + 1));
    listing->files = static_cast<FilePath*>(z_mem_alloc(sizeof(FilePath) * (count + 1)));
    char* at = listing->text;
    for (size_t i = 0; i < count; i++) {
        const char* name = names + starts[i];
        const size_t size = strlen(name) + 1;
        memcpy(at, gameFolder, folderLength);
        at[folderLength] = '/';
        memcpy(at + folderLength + 1, name, size);
        listing->files[i] = {at + folderLength + 1, at};
        at += folderLength + 1 + size;
    }
    free(starts);
    free(names);
    return 1;
}

void iniFiles_freeIniListing(IniListing* listing) {
    free(listing->files);
    free(listing->text);
    *listing = {nullptr, 0, nullptr};
}

void iniFiles_freeListing(List* listing) {
    while (z_list_iterate(listing)) {
        z_file_freeFilePath(static_cast<FilePath*>(listing->current->content));
    }
    z_list_free(listing);
}

char* iniFiles_firstValue(const char* file, const char* key, IniFacts* facts) {
    FileReader* reader = readerOf(file, facts);
    char* value = nullptr;
    while (value == nullptr && z_file_readLine(reader)) value = extractArg(reader->line, key);
    doneWith(reader);
    return value;
}

void iniFiles_lastValues(const char* file, char** path, char** icon, IniFacts* facts,
                         Contents* contents) {
    *path = nullptr;
    *icon = nullptr;
    FileReader* reader = readerOf(file, facts);
    while (z_file_readLine(reader)) {
        keepLast(path, reader->line, "path");
        keepLast(icon, reader->line, "icon");
    }
    int32_t error = 0;
    if (reader->fd < 0 || !contentsOf(reader->fd, contents, &error)) contents->size = -1;
    doneWith(reader);
}

void iniFiles_pathValues(const char* file, char** firstPath, char** lastPath, char** lastIcon) {
    *firstPath = *lastPath = *lastIcon = nullptr;
    FileReader* reader = readerOf(file, nullptr);
    while (z_file_readLine(reader)) {
        keepLast(lastPath, reader->line, "path");
        keepLast(lastIcon, reader->line, "icon");
        if (*firstPath == nullptr && *lastPath != nullptr) *firstPath = z_str_dup(*lastPath);
    }
    doneWith(reader);
}

int32_t iniFiles_hashOf(const char* path, Contents* contents) {
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat status;
    int32_t error = fstat(fd, &status) != 0 ? errno : S_ISREG(status.st_mode) ? 0 : ENODEV;
    // A read that fails gives no hash at all: the bytes before it are not
    // the file, and a plan would take them for the whole of it.
    if (error == 0) contentsOf(fd, contents, &error);
    close(fd);
    return error;
}
