// File helpers: a line reader over text files, sorted directory listings
// (a List of FilePath records) and small existence and type tests on paths.
// The reader owns its stream and its current line; a listing's records are
// owned by whoever frees the listing.
#include "zel_pack_file.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "zel_pack_mem.h"
#include "zel_pack_str.h"

namespace {

// The POSIX locale's control characters end lines: codes 0 to 31 and 127.
// Bytes 128 to 255 are ordinary characters.
bool endsLine(int c) { return c < 32 || c == 127; }

// Counts the characters up to the next control character or the end of the
// file. Sets the reader's eof when the end was met.
long countLine(FileReader* reader) {
    long length = 0;
    int c;
    while ((c = fgetc(reader->file)) != EOF && !endsLine(c)) length++;
    if (c == EOF) reader->eof = 1;
    return length;
}

// Reads exactly `length` bytes of a counted line into a new string.
char* readCounted(FILE* file, long length) {
    auto* line = static_cast<char*>(z_mem_alloc(length + 1));
    size_t got = fread(line, 1, length, file);
    line[got] = '\0';
    return line;
}

}  // namespace

FileReader* z_file_makeReader(const char* path) {
    auto* reader = static_cast<FileReader*>(z_mem_alloc(sizeof(FileReader)));
    reader->file = fopen(path, "r");
    reader->line = nullptr;
    reader->eof = reader->file == nullptr ? 1 : 0;
    return reader;
}

// Each line is measured first and then read whole, so lines have no length
// limit and every block is exactly the line's size.
int32_t z_file_readLine(FileReader* reader) {
    if (reader->eof) return 0;
    long length = countLine(reader);
    while (length == 0) {
        // Blank lines and the LF of a CR LF pair are skipped.
        if (reader->eof) return 0;
        length = countLine(reader);
    }
    if (reader->eof) {
        rewind(reader->file);
        fseek(reader->file, -length, SEEK_END);
    } else {
        fseek(reader->file, -(length + 1), SEEK_CUR);
    }
    char* line = readCounted(reader->file, length);
    // Step over the control character that ended the line.
    if (!reader->eof) fseek(reader->file, 1, SEEK_CUR);
    free(reader->line);
    reader->line = line;
    return 1;
}

void z_file_freeReader(FileReader* reader) {
    if (reader->file != nullptr) fclose(reader->file);
    free(reader->line);
    free(reader);
}

int z__file_selector(const struct dirent* entry) {
    return entry->d_name[0] != '\0' && entry->d_name[0] != '.';
}

List* z_file_list(const char* dir, FileFilter filter) {
    List* listing = z_list_set();
    if (!z_file_dirExists(dir)) return listing;
    struct dirent** entries = nullptr;
    int found = scandir(dir, &entries, filter ? filter : z__file_selector, alphasort);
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

int32_t z_file_exists(const char* path) {
    FILE* file = fopen(path, "r");
    if (file == nullptr) return 0;
    fclose(file);
    return 1;
}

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
