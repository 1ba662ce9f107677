// The undo journals in the SD card's undo folder: writing one before a run's
// first change, reading the newest back, marking it undone and pruning old
// ones. Owns the on/off switch.
//
// A journal is the file "NNNNNN-<task>.journal" (NNNNNN counts the runs;
// ".undone" once taken back), never a program's name, so neither the
// firmware menu nor a task takes it for anything. It is text lines with raw
// bytes after them, each record a line of its kind and lengths followed by
// the bytes it counts and a line feed:
//
//   kestrom undo journal 1
//   task make
//   created <name length> <byte count>         then the name and the bytes
//   appended <name length> <old size> <old hash> <line length>   (the line)
//   deleted <name length> <byte count>        (the file's bytes)
//   unlinked <name length> <target length>     (the link's target)
//   end <records>
//
// The end line is written last, before the sync: a journal without it was
// cut short while being written, before any change was made.
#include "journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "array.h"
#include "card.h"
#include "ini_files.h"
#include "zel_pack_mem.h"
#include "zel_pack_str.h"

namespace {

constexpr const char* kHeader = "kestrom undo journal 1\n";
constexpr const char* kOpen = ".journal";
constexpr const char* kUndone = ".undone";
// The bytes gathered before they are written out.
constexpr size_t kChunk = 65536;

int32_t enabled = 1;

// A journal being written: its descriptor and the bytes not written yet.
struct Writer {
    int fd;
    char* bytes;
    size_t used;
    int32_t error;
};

void flush(Writer* writer) {
    size_t done = 0;
    while (writer->error == 0 && done < writer->used) {
        const ssize_t got = write(writer->fd, writer->bytes + done, writer->used - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) writer->error = got < 0 ? errno : ENOSPC;
        if (got > 0) done += static_cast<size_t>(got);
    }
    writer->used = 0;
}

void put(Writer* writer, const char* bytes, size_t length) {
    while (length > 0 && writer->error == 0) {
        if (writer->used == kChunk) flush(writer);
        const size_t room = kChunk - writer->used;
        const size_t part = length < room ? length : room;
        memcpy(writer->bytes + writer->used, bytes, part);
        writer->used += part;
        bytes += part;
        length -= part;
    }
}

__attribute__((format(printf, 2, 3))) void putLine(Writer* writer, const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    const int length = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    put(writer, line, static_cast<size_t>(length));
}

// The undo folder on this machine, or null when the SD card is unseen.
char* undoFolder() { return card_onPc(CARD_UNDO); }

// The run number of a journal's file name, or -1 for another name.
int64_t runNumber(const char* name, int32_t* undone) {
    char* end = nullptr;
    const long long number = strtoll(name, &end, 10);
    if (end == name || *end != '-') return -1;
    const size_t length = strlen(name);
    const size_t open = strlen(kOpen), closed = strlen(kUndone);
    if (length > open && strcmp(name + length - open, kOpen) == 0) {
        *undone = 0;
        return number;
    }
    if (length > closed && strcmp(name + length - closed, kUndone) == 0) {
        *undone = 1;
        return number;
    }
    return -1;
}

// A journal file of the folder: its name and run number.
struct Found {
    char* name;
    int64_t number;
    int32_t undone;
};

int compareFound(const void* a, const void* b) {
    const int64_t x = static_cast<const Found*>(a)->number,
                  y = static_cast<const Found*>(b)->number;
    return x < y ? -1 : x > y ? 1 : 0;
}

// The folder's journals, oldest first. `error` receives the errno that kept
// the folder from being listed to its end (0 when it was, and when there is
// no folder yet: no journals).
Found* listJournals(const char* folder, int32_t* count, int32_t* error) {
    *count = 0;
    *error = 0;
    DIR* dir = opendir(folder);
    if (dir == nullptr) {
        if (errno != ENOENT) *error = errno;
        return nullptr;
    }
    Found* found = nullptr;
    int32_t capacity = 0;
    for (;;) {
        errno = 0;
        const struct dirent* entry = readdir(dir);
        if (entry == nullptr) {
            *error = errno;
            break;
        }
        int32_t undone = 0;
        const int64_t number = runNumber(entry->d_name, &undone);
        if (number < 0) continue;
        array_room(&found, *count, &capacity);
        found[(*count)++] = {z_str_dup(entry->d_name), number, undone};
    }
    closedir(dir);
    // qsort is not to be given the null array of an empty folder.
    if (*count > 1) qsort(found, static_cast<size_t>(*count), sizeof(Found), compareFound);
    return found;
}

void freeJournals(Found* found, int32_t count) {
    for (int32_t i = 0; i < count; i++) free(found[i].name);
    free(found);
}

// The journal's records of the plan's changes.
void putSteps(Writer* writer, const Plan* plan, int32_t* records) {
    for (int32_t i = 0; i < plan->count && writer->error == 0; i++) {
        const PlanStep& step = plan->steps[i];
        const size_t nameLength = strlen(step.name != nullptr ? step.name : "");
        switch (step.kind) {
            case StepKind::Create:
                putLine(writer, "created %zu %zu\n", nameLength, step.length);
                put(writer, step.name, nameLength);
                put(writer, step.bytes, step.length);
                break;
            case StepKind::Append:
                putLine(writer, "appended %zu %" PRId64 " %016" PRIx64 " %zu\n", nameLength,
                        step.size, step.hash, step.length);
                put(writer, step.name, nameLength);
                put(writer, step.bytes, step.length);
                break;
            case StepKind::Delete:
                putLine(writer, "%s %zu %zu\n", step.link ? "unlinked" : "deleted", nameLength,
                        step.length);
                put(writer, step.name, nameLength);
                put(writer, step.bytes, step.length);
                break;
            case StepKind::Line:
            case StepKind::Truncate:
            case StepKind::CreateLink:
                continue;
        }
        put(writer, "\n", 1);
        (*records)++;
    }
}

// Syncs a folder's entries; a file system that cannot sync a folder (some
// answer EINVAL) has them synced with the file.
int32_t syncFolder(const char* folder) {
    const int fd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int32_t error = fsync(fd) == 0 || errno == EINVAL || errno == ENOSYS ? 0 : errno;
    close(fd);
    return error;
}

// Makes the folder if it is not there yet.
int32_t makeFolder(const char* folder) {
    if (mkdir(folder, 0777) == 0 || errno == EEXIST) return 0;
    return errno;
}

// The size the plan's journal will have, for the room it takes.
uint64_t journalSize(const Plan* plan) {
    uint64_t size = strlen(kHeader) + 64 + strlen(plan->word);
    for (int32_t i = 0; i < plan->count; i++) {
        const PlanStep& step = plan->steps[i];
        if (step.kind == StepKind::Line) continue;
        size += 64 + strlen(step.name != nullptr ? step.name : "") + step.length;
    }
    return size;
}

// ---- Reading a journal back

// A reading position in a journal's bytes.
struct Reader {
    const char* at;
    const char* end;
};

// The next line (without its line feed) into `line`; 0 at the end.
int32_t nextLine(Reader* reader, char* line, size_t size) {
    const char* feed = static_cast<const char*>(memchr(reader->at, '\n', reader->end - reader->at));
    if (feed == nullptr || static_cast<size_t>(feed - reader->at) >= size) return 0;
    memcpy(line, reader->at, feed - reader->at);
    line[feed - reader->at] = '\0';
    reader->at = feed + 1;
    return 1;
}

// The next `length` bytes as a new string; null when the journal ends first.
char* nextBytes(Reader* reader, size_t length) {
    if (static_cast<size_t>(reader->end - reader->at) < length) return nullptr;
    char* bytes = z_str_sub(reader->at, 0, static_cast<int32_t>(length));
    reader->at += length;
    return bytes;
}

// One record after its line; 0 when it is cut short or unknown.
int32_t readRecord(Reader* reader, const char* line, JournalEntry* entry) {
    char kind[16];
    unsigned long long nameLength = 0, byteLength = 0;
    long long size = 0;
    unsigned long long hash = 0;
    *entry = {};
    if (sscanf(line, "%15s", kind) != 1) return 0;
    if (strcmp(kind, "created") == 0 || strcmp(kind, "unlinked") == 0) {
        if (sscanf(line, "%*s %llu %llu", &nameLength, &byteLength) != 2) return 0;
        entry->kind = kind[0] == 'c' ? JournalKind::Created : JournalKind::Unlinked;
    } else if (strcmp(kind, "appended") == 0) {
        if (sscanf(line, "%*s %llu %lld %llx %llu", &nameLength, &size, &hash, &byteLength) != 4)
            return 0;
        entry->kind = JournalKind::Appended;
    } else if (strcmp(kind, "deleted") == 0) {
        if (sscanf(line, "%*s %llu %llu", &nameLength, &byteLength) != 2) return 0;
        entry->kind = JournalKind::Deleted;
    } else {
        return 0;
    }
    entry->name = nextBytes(reader, nameLength);
    entry->bytes = nextBytes(reader, byteLength);
    entry->length = byteLength;
    entry->size = size;
    entry->hash = hash;
    if (entry->name == nullptr || entry->bytes == nullptr || reader->at == reader->end ||
        *reader->at != '\n')
        return 0;
    reader->at++;
    return 1;
}

void freeEntries(JournalEntry* entries, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        free(entries[i].name);
        free(entries[i].bytes);
    }
    free(entries);
}

// The journal at the path when it is whole, or null; `error` receives the
// errno that kept it from being read (0 for a journal cut short, or gone).
Journal* readJournal(const char* path, int32_t* error) {
    size_t length = 0;
    char* bytes = iniFiles_bytes(path, &length);
    if (bytes == nullptr) {
        // Gone since the listing, a link or no regular file: no journal.
        *error = errno == ENOENT || errno == ELOOP || errno == ENODEV ? 0 : errno;
        return nullptr;
    }
    Reader reader = {bytes, bytes + length};
    char line[256], word[64];
    Journal* journal = nullptr;
    JournalEntry* entries = nullptr;
    int32_t capacity = 0, count = 0;
    int32_t whole = nextLine(&reader, line, sizeof line) &&
                    strcmp(line, "kestrom undo journal 1") == 0 &&
                    nextLine(&reader, line, sizeof line) && sscanf(line, "task %63s", word) == 1;
    while (whole && nextLine(&reader, line, sizeof line)) {
        int records = 0;
        if (sscanf(line, "end %d", &records) == 1) {
            whole = records == count && reader.at == reader.end;
            if (whole) {
                journal = static_cast<Journal*>(z_mem_alloc(sizeof(Journal)));
                *journal = {z_str_dup(path), z_str_dup(word), entries, count};
            }
            break;
        }
        array_room(&entries, count, &capacity);
        whole = readRecord(&reader, line, &entries[count]);
        count++;
    }
    if (journal == nullptr) freeEntries(entries, count);
    free(bytes);
    return journal;
}

}  // namespace

int32_t journal_write(const Plan* plan) {
    char* folder = undoFolder();
    if (folder == nullptr) return ENOENT;
    int32_t error = makeFolder(folder);
    int32_t count = 0;
    // A folder that cannot be listed gives no number above every journal's:
    // a journal numbered below another would not be the newest, and undo
    // would take back the run before this one.
    Found* found = error == 0 ? listJournals(folder, &count, &error) : nullptr;
    int64_t number = count > 0 ? found[count - 1].number + 1 : 1;
    freeJournals(found, count);
    char* path = nullptr;
    int fd = -1;
    // A name taken since the listing (another run at the same time) gives
    // way to the next number.
    for (int32_t tries = 0; error == 0 && fd < 0 && tries < 100; tries++, number++) {
        char name[96];
        snprintf(name, sizeof name, "%06" PRId64 "-%s%s", number, plan->word, kOpen);
        free(path);
        path = z_str_merge(3, folder, "/", name);
        fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) error = errno;
    }
    if (error == 0 && fd < 0) error = EEXIST;
    if (error == 0) {
        Writer writer = {fd, static_cast<char*>(z_mem_alloc(kChunk)), 0, 0};
        put(&writer, kHeader, strlen(kHeader));
        putLine(&writer, "task %s\n", plan->word);
        int32_t records = 0;
        putSteps(&writer, plan, &records);
        putLine(&writer, "end %d\n", records);
        flush(&writer);
        error = writer.error;
        free(writer.bytes);
        if (error == 0 && fsync(fd) != 0) error = errno;
        if (close(fd) != 0 && error == 0) error = errno;
        if (error == 0) error = syncFolder(folder);
        // A journal that is not whole is none: it goes, and no change is made.
        if (error != 0) unlink(path);
    }
    free(path);
    free(folder);
    return error;
}

int32_t journal_foresee(const Plan* plan, Space* space) {
    char* folder = undoFolder();
    if (folder == nullptr) return ENOENT;
    struct stat status;
    char* where = stat(folder, &status) == 0 ? z_str_dup(folder) : card_onPc(CARD_SD);
    int32_t error = access(where, W_OK) == 0 ? 0 : errno;
    if (error == 0) {
        Space own = foresight_space(where);
        Space* room = own.device == space->device ? space : &own;
        const Need need = {0, (journalSize(plan) + room->blockSize - 1) / room->blockSize, 1};
        error = foresight_take(room, &need);
    }
    free(where);
    free(folder);
    return error;
}

void journal_prune() {
    char* folder = undoFolder();
    if (folder == nullptr) return;
    int32_t count = 0, error = 0;
    Found* found = listJournals(folder, &count, &error);
    // A listing cut short could hold fewer than the newest: nothing goes.
    for (int32_t i = 0; error == 0 && i + JOURNAL_KEPT < count; i++) {
        char* path = z_str_merge(3, folder, "/", found[i].name);
        unlink(path);
        free(path);
    }
    freeJournals(found, count);
    free(folder);
}

void journal_setEnabled(int32_t on) { enabled = on; }

int32_t journal_enabled() { return enabled; }

Journal* journal_latest(int32_t* error) {
    *error = 0;
    char* folder = undoFolder();
    if (folder == nullptr) return nullptr;
    int32_t count = 0;
    Found* found = listJournals(folder, &count, error);
    Journal* journal = nullptr;
    // A journal that cannot be read stops the search: the one before it is
    // not the newest run's.
    for (int32_t i = count - 1; *error == 0 && i >= 0 && journal == nullptr; i--) {
        if (found[i].undone) continue;
        char* path = z_str_merge(3, folder, "/", found[i].name);
        journal = readJournal(path, error);
        free(path);
    }
    freeJournals(found, count);
    free(folder);
    return journal;
}

void journal_free(Journal* journal) {
    if (journal == nullptr) return;
    freeEntries(journal->entries, journal->count);
    free(journal->path);
    free(journal->word);
    free(journal);
}

void journal_markUndone(const char* path) {
    const size_t length = strlen(path);
    const size_t open = strlen(kOpen);
    if (length <= open) return;
    char* stem = z_str_sub(path, 0, static_cast<int32_t>(length - open));
    char* undone = z_str_merge(2, stem, kUndone);
    rename(path, undone);
    free(undone);
    free(stem);
}
