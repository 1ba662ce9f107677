// File helpers: a line reader over text files, sorted directory listings
// (a List of FilePath records) and small existence and type tests on paths.
// The reader owns its file, its buffer and its current line; a listing's records are
// owned by whoever frees the listing.
#include "zel_pack_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zel_pack_mem.h"
#include "zel_pack_str.h"

namespace {

// The POSIX locale's control characters end lines: codes 0 to 31 and 127.
// Bytes 128 to 255 are ordinary characters.
bool endsLine(unsigned char c) { return c < 32 || c == 127; }

// The first read takes a small file whole; a longer line grows the buffer.
constexpr size_t kFirstRead = 4096;
// The first line's block: room for the lines of a launcher INI file.
constexpr size_t kFirstLine = 128;

// Reads more bytes after those kept, moving the kept ones to the front and
// growing the buffer when they fill it. Sets eof when the file has no more.
void readMore(FileReader* reader) {
    const size_t kept = reader->end - reader->start;
    if (kept > 0 && reader->start > 0)
        memmove(reader->buffer, reader->buffer + reader->start, kept);
    reader->start = 0;
    reader->end = kept;
    if (kept == reader->capacity) {
        const size_t capacity = reader->capacity * 2;
        auto* grown = static_cast<char*>(z_mem_alloc(capacity));
        memcpy(grown, reader->buffer, kept);
        free(reader->buffer);
        reader->buffer = grown;
        reader->capacity = capacity;
    }
    ssize_t got;
    do {
        got = read(reader->fd, reader->buffer + kept, reader->capacity - kept);
    } while (got < 0 && errno == EINTR);
    // A file that cannot be read further (an error) ends there.
    if (got <= 0)
        reader->eof = 1;
    else
        reader->end += static_cast<size_t>(got);
}

}  // namespace

FileReader* z_file_makeReader(const char* path) {
    return z_file_adoptReader(open(path, O_RDONLY | O_CLOEXEC));
}

FileReader* z_file_adoptReader(int32_t fd) {
    auto* reader = static_cast<FileReader*>(z_mem_alloc(sizeof(FileReader)));
    reader->fd = fd;
    reader->line = nullptr;
    reader->lineCapacity = 0;
    reader->eof = reader->fd < 0 ? 1 : 0;
    reader->capacity = kFirstRead;
    reader->buffer = static_cast<char*>(z_mem_alloc(reader->capacity));
    reader->start = 0;
    reader->end = 0;
    return reader;
}

// Lines are cut from the bytes read ahead; a line that runs past them is
// completed by reading on, so lines have no length limit. Control characters
// between lines (blank lines, the LF of a CR LF pair) are skipped. The end of
// the file is looked for only when a line needs it, so the first line of a
// small file costs one read.
int32_t z_file_readLine(FileReader* reader) {
    for (;;) {
        while (reader->start < reader->end &&
               endsLine(static_cast<unsigned char>(reader->buffer[reader->start])))
            reader->start++;
        if (reader->start == reader->end) {
            if (reader->eof) return 0;
            readMore(reader);
            continue;
        }
        size_t stop = reader->start;
        while (stop < reader->end && !endsLine(static_cast<unsigned char>(reader->buffer[stop])))
            stop++;
        if (stop == reader->end && !reader->eof) {
            readMore(reader);
            continue;
        }
        const size_t length = stop - reader->start;
        // The line's block is kept for the next line that fits in it: a
        // file's lines cost one allocation, not one each.
        if (length + 1 > reader->lineCapacity) {
            free(reader->line);
            reader->lineCapacity = length + 1 > kFirstLine ? length + 1 : kFirstLine;
            reader->line = static_cast<char*>(z_mem_alloc(reader->lineCapacity));
        }
        memcpy(reader->line, reader->buffer + reader->start, length);
        reader->line[length] = '\0';
        reader->start = stop < reader->end ? stop + 1 : stop;
        return 1;
    }
}

void z_file_resetReader(FileReader* reader, int32_t fd) {
    if (reader->fd >= 0) close(reader->fd);
    reader->fd = fd;
    reader->eof = fd < 0 ? 1 : 0;
    reader->start = 0;
    reader->end = 0;
}

void z_file_freeReader(FileReader* reader) {
    if (reader->fd >= 0) close(reader->fd);
    free(reader->buffer);
    free(reader->line);
    free(reader);
}

int z__file_selector(const struct dirent* entry) {
    return entry->d_name[0] != '\0' && entry->d_name[0] != '.';
}

// A folder that cannot be opened or read makes scandir fail.
List* z_file_list(const char* dir, FileFilter filter) {
    List* listing = z_file_tryList(dir, filter);
    return listing != nullptr ? listing : z_list_set();
}

List* z_file_tryList(const char* dir, FileFilter filter) {
    struct dirent** entries = nullptr;
    const int found = scandir(dir, &entries, filter ? filter : z__file_selector, alphasort);
    if (found < 0) return nullptr;
    List* listing = z_list_set();
    // Walking the sorted entries backwards and adding at the front leaves
    // the listing in ascending order without a reversal.
    for (int i = found - 1; i >= 0; i--) {
        auto* entry = static_cast<FilePath*>(z_mem_alloc(sizeof(FilePath)));
        entry->name = z_str_dup(entries[i]->d_name);
        entry->path = z_str_merge(3, dir, "/", entries[i]->d_name);
        z_list_addFirst(listing, entry);
        free(entries[i]);
    }
    free(entries);
    return listing;
}

void z_file_freeFilePath(FilePath* entry) {
    free(entry->name);
    free(entry->path);
    free(entry);
}

// One question to the system, without opening the file (opening a FIFO
// would wait for a writer).
int32_t z_file_exists(const char* path) { return access(path, R_OK) == 0 ? 1 : 0; }

int32_t z_file_dirExists(const char* path) {
    DIR* dir = opendir(path);
    if (dir == nullptr) return 0;
    closedir(dir);
    return 1;
}

int32_t z_file_isDir(const char* path) {
    struct stat status;
    return stat(path, &status) == 0 && S_ISDIR(status.st_mode) ? 1 : 0;
}

int32_t z_file_size(const char* path) {
    struct stat status;
    if (stat(path, &status) != 0) return -1;
    return static_cast<int32_t>(status.st_size);
}

int32_t z_file_hasKey(const char* path, const char* key) {
    FILE* file = fopen(path, "r");
    if (file == nullptr) return 0;
    size_t wanted = strlen(key) + 1;
    auto* head = static_cast<char*>(z_mem_alloc(wanted));
    size_t got = fread(head, 1, wanted, file);
    fclose(file);
    int32_t matches = got == wanted && memcmp(head, key, wanted) == 0 ? 1 : 0;
    free(head);
    return matches;
}
