// The bytes of an undo journal. It is text lines with raw bytes after them,
// each record a line of its kind, lengths and hashes, then the name and the
// bytes it counts and a line feed:
//
//   kestrom undo journal 2
//   task make
//   created <name length> <length> <hash>                  the name, the file's bytes
//   appended <name length> <length> <hash> <old size> <old hash> <mtime s> <mtime ns>
//                                                          the name, the line
//   deleted <name length> <length> <hash> <mode> <uid> <gid> <mtime s> <mtime ns>
//                                                          the name, the file's bytes
//   unlinked <name length> <length> <hash> <mode> <uid> <gid> <mtime s> <mtime ns>
//                                                          the name, the link's target
//   end <records> <checksum>
//
// Numbers are decimal (the mode octal), hashes 16 lower-case hex digits
// (byte_set.h's FNV-1a, over the record's bytes), each written one way
// only; the checksum is the same hash over every byte before the end line.
// The reader accepts exactly what the writer writes and nothing else.
#include "journal_format.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "array.h"
#include "byte_set.h"
#include "file_bytes.h"
#include "zel_pack_mem.h"
#include "zel_pack_str.h"

namespace {

constexpr const char* kHeader = "kestrom undo journal 2";
// The pieces bytes go through, in both directions: the journal's own
// writing buffer, and the pieces read from a file or a journal (on the
// stack: a run that streams a file allocates nothing for it).
constexpr size_t kPiece = 65536;
constexpr size_t kReadPiece = 16384;
// The longest line of the format, fields and all.
constexpr size_t kLongestLine = 256;
// The longest task word.
constexpr size_t kWordMax = 15;

// The record kinds by their words, in JournalKind's order, with the fields
// each has after its kind word.
struct KindWords {
    const char* word;
    int32_t fields;
};
constexpr KindWords kKinds[] = {{"created", 3}, {"appended", 7}, {"deleted", 8}, {"unlinked", 8}};

uint64_t hashOf(const void* bytes, size_t length) {
    return byteSet_hashMore(BYTE_HASH_START, bytes, length);
}

// ---- Writing ------------------------------------------------------------------

void flush(JournalWriter* writer) {
    size_t done = 0;
    if (writer->error == 0)
        writer->error = fileBytes_writeAll(writer->fd, writer->buffer, writer->used, &done);
    writer->written += static_cast<int64_t>(done);
    writer->used = 0;
}

void put(JournalWriter* writer, const void* bytes, size_t length) {
    const auto* from = static_cast<const char*>(bytes);
    writer->sum = byteSet_hashMore(writer->sum, from, length);
    while (length > 0 && writer->error == 0) {
        if (writer->used == kPiece) flush(writer);
        const size_t room = kPiece - writer->used;
        const size_t part = length < room ? length : room;
        memcpy(writer->buffer + writer->used, from, part);
        writer->used += part;
        from += part;
        length -= part;
    }
}

// A piece of a file's bytes put into the writer's journal (fileBytes_hash).
int32_t putPiece(void* writer, const char* piece, size_t length) {
    auto* journal = static_cast<JournalWriter*>(writer);
    put(journal, piece, length);
    return journal->error;
}

// A piece of a record's bytes written to the open file `out` points to.
int32_t writePiece(void* out, const char* piece, size_t length) {
    size_t done = 0;
    return fileBytes_writeAll(*static_cast<int*>(out), piece, length, &done);
}

__attribute__((format(printf, 2, 3))) void putLine(JournalWriter* writer, const char* format, ...) {
    char line[kLongestLine];
    va_list args;
    va_start(args, format);
    const int length = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    put(writer, line, static_cast<size_t>(length));
}

// A record's first line, its word and numbers written out here rather
// than by printf's engine: every change of a real run writes one.
struct Head {
    char bytes[kLongestLine];
    size_t used;
};

Head headOf(const char* word) {
    Head head;
    head.used = strlen(word);
    memcpy(head.bytes, word, head.used);
    return head;
}

// The digits of a 32-bit value in a base of 8, 10 or 16, at least `least`
// of them (zeros before): 32-bit division, which the device's core does
// without a library call.
void addDigits(Head* head, uint32_t value, uint32_t base, int32_t least) {
    char digits[12];
    int32_t count = 0;
    do {
        digits[count++] = "0123456789abcdef"[value % base];
        value /= base;
    } while (value != 0 || count < least);
    while (count > 0) head->bytes[head->used++] = digits[--count];
}

// Decimal digits; a value of more than 32 bits in pieces of nine digits.
void addDecimalDigits(Head* head, uint64_t value) {
    constexpr uint32_t kNine = 1000000000;
    if (value <= UINT32_MAX) return addDigits(head, static_cast<uint32_t>(value), 10, 1);
    addDecimalDigits(head, value / kNine);
    addDigits(head, static_cast<uint32_t>(value % kNine), 10, 9);
}

void addDecimal(Head* head, uint64_t value) {
    head->bytes[head->used++] = ' ';
    addDecimalDigits(head, value);
}

void addSigned(Head* head, int64_t value) {
    head->bytes[head->used++] = ' ';
    if (value < 0) head->bytes[head->used++] = '-';
    addDecimalDigits(head,
                     value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value));
}

// Sixteen hex digits, from the two halves.
void addHash(Head* head, uint64_t hash) {
    head->bytes[head->used++] = ' ';
    addDigits(head, static_cast<uint32_t>(hash >> 32), 16, 8);
    addDigits(head, static_cast<uint32_t>(hash), 16, 8);
}

void addMode(Head* head, uint32_t mode) {
    head->bytes[head->used++] = ' ';
    addDigits(head, mode, 8, 1);
}

void addTime(Head* head, const FileMeta* meta) {
    addSigned(head, meta->mtimeSec);
    addSigned(head, meta->mtimeNsec);
}

// The owner and time of a record of an entry that goes.
void addOwnerAndTime(Head* head, const FileMeta* meta) {
    addMode(head, meta->mode);
    addDecimal(head, meta->uid);
    addDecimal(head, meta->gid);
    addTime(head, meta);
}

void putHead(JournalWriter* writer, Head* head) {
    head->bytes[head->used++] = '\n';
    put(writer, head->bytes, head->used);
}

// Where a record starts, so that it can be taken out again.
struct Mark {
    int64_t offset;
    uint64_t sum;
};

Mark markOf(const JournalWriter* writer) {
    return {writer->written + static_cast<int64_t>(writer->used), writer->sum};
}

// Takes the journal back to the mark: what is still buffered is dropped,
// what was written already is cut off the file.
void rollBack(JournalWriter* writer, const Mark& mark) {
    if (mark.offset >= writer->written) {
        writer->used = static_cast<size_t>(mark.offset - writer->written);
    } else {
        writer->used = 0;
        if (ftruncate(writer->fd, mark.offset) != 0 || lseek(writer->fd, mark.offset, SEEK_SET) < 0)
            writer->error = errno;
        writer->written = mark.offset;
    }
    writer->sum = mark.sum;
}

void putRecordEnd(JournalWriter* writer) {
    put(writer, "\n", 1);
    writer->records++;
}

// ---- Reading ------------------------------------------------------------------

// A journal being read: a window of its bytes, the checksum of every byte
// taken so far, and the first error met.
struct Source {
    int fd;
    int64_t size;  // the file's size when reading began
    int64_t at;  // the offset of the next byte to take
    char* buffer;
    int64_t bufferAt;  // the offset of buffer[0]
    size_t buffered;
    uint64_t sum;
    int32_t error;
};

// The next byte, or -1 at the file's end (or after a read error).
int32_t peekByte(Source* source) {
    if (source->at >= source->size || source->error != 0) return -1;
    if (source->at >= source->bufferAt + static_cast<int64_t>(source->buffered)) {
        const int64_t left = source->size - source->at;
        const size_t want =
            left < static_cast<int64_t>(kReadPiece) ? static_cast<size_t>(left) : kReadPiece;
        ssize_t got;
        do {
            got = pread(source->fd, source->buffer, want, source->at);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) {
            // A file that ends before its size said is cut short, not unreadable.
            if (got < 0) source->error = errno;
            source->size = got < 0 ? source->size : source->at;
            return -1;
        }
        source->bufferAt = source->at;
        source->buffered = static_cast<size_t>(got);
    }
    return static_cast<unsigned char>(source->buffer[source->at - source->bufferAt]);
}

// Takes up to `length` bytes: copied to `out` when given, hashed into
// `hash` when given. Returns how many were there.
int64_t takeBytes(Source* source, char* out, int64_t length, uint64_t* hash) {
    int64_t taken = 0;
    while (taken < length && peekByte(source) >= 0) {
        const char* from = source->buffer + (source->at - source->bufferAt);
        const int64_t inBuffer =
            source->bufferAt + static_cast<int64_t>(source->buffered) - source->at;
        const int64_t part = length - taken < inBuffer ? length - taken : inBuffer;
        const size_t size = static_cast<size_t>(part);
        if (out != nullptr) memcpy(out + taken, from, size);
        if (hash != nullptr) *hash = byteSet_hashMore(*hash, from, size);
        source->sum = byteSet_hashMore(source->sum, from, size);
        source->at += part;
        taken += part;
    }
    return taken;
}

// What taking a line found.
enum class Taken { kLine, kCut, kForeign };

// Takes one line and its line feed into `line` (without it): kCut when the
// file ends first, kForeign when no line feed comes within the longest line
// the format has or a NUL comes before it (no line the writer writes).
Taken takeLine(Source* source, char* line) {
    size_t length = 0;
    for (;;) {
        const int32_t byte = peekByte(source);
        if (byte < 0) return Taken::kCut;
        if (byte == 0 || length + 1 == kLongestLine) return Taken::kForeign;
        char c = static_cast<char>(byte);
        takeBytes(source, &c, 1, nullptr);
        if (c == '\n') break;
        line[length++] = c;
    }
    line[length] = '\0';
    return Taken::kLine;
}

// The damage of a line not taken whole.
const char* lineDamage(Taken taken) {
    return taken == Taken::kCut ? "it is cut short" : "a line is not one Kestrom writes";
}

// The line's space-separated fields after its first word, each one space
// apart: 1 when there are exactly `count`.
int32_t splitFields(char* line, char** fields, int32_t count) {
    char* at = strchr(line, ' ');
    for (int32_t i = 0; i < count; i++) {
        if (at == nullptr || at[1] == '\0' || at[1] == ' ') return 0;
        *at = '\0';
        fields[i] = at + 1;
        at = strchr(at + 1, ' ');
    }
    return at == nullptr;
}

// A number as the writer writes it: digits of the base without a sign or a
// leading zero (but 0 itself), at most `most`.
int32_t parseUnsigned(const char* text, uint32_t base, uint64_t most, uint64_t* value) {
    if (text[0] == '\0' || (text[0] == '0' && text[1] != '\0')) return 0;
    uint64_t number = 0;
    for (const char* c = text; *c != '\0'; c++) {
        const uint32_t digit = static_cast<uint32_t>(*c - '0');
        if (digit >= base || number > (most - digit) / base) return 0;
        number = number * base + digit;
    }
    *value = number;
    return 1;
}

int32_t parseSize(const char* text, int64_t* value) {
    uint64_t number = 0;
    if (!parseUnsigned(text, 10, INT64_MAX, &number)) return 0;
    *value = static_cast<int64_t>(number);
    return 1;
}

int32_t parseSigned(const char* text, int64_t* value) {
    const int32_t negative = text[0] == '-';
    uint64_t number = 0;
    if (!parseUnsigned(text + negative, 10, INT64_MAX, &number) || (negative && number == 0))
        return 0;
    *value = negative ? -static_cast<int64_t>(number) : static_cast<int64_t>(number);
    return 1;
}

int32_t parseHash(const char* text, uint64_t* value) {
    if (strlen(text) != 16) return 0;
    uint64_t hash = 0;
    for (const char* c = text; *c != '\0'; c++) {
        const int32_t digit = *c >= '0' && *c <= '9'   ? *c - '0'
                              : *c >= 'a' && *c <= 'f' ? *c - 'a' + 10
                                                       : -1;
        if (digit < 0) return 0;
        hash = hash << 4 | static_cast<uint64_t>(digit);
    }
    *value = hash;
    return 1;
}

int32_t parseU32(const char* text, uint32_t base, uint64_t most, uint32_t* value) {
    uint64_t number = 0;
    if (!parseUnsigned(text, base, most, &number)) return 0;
    *value = static_cast<uint32_t>(number);
    return 1;
}

// The time fields of a record: seconds, then nanoseconds below a second.
int32_t parseTime(char** fields, FileMeta* meta) {
    uint64_t nsec = 0;
    if (!parseSigned(fields[0], &meta->mtimeSec) || !parseUnsigned(fields[1], 10, 999999999, &nsec))
        return 0;
    meta->mtimeNsec = static_cast<int64_t>(nsec);
    return 1;
}

// One name in the game folder: no "/", no NUL, not "." or "..".
int32_t isOneName(const char* name, size_t length) {
    if (length == 0 || memchr(name, '/', length) != nullptr ||
        memchr(name, '\0', length) != nullptr)
        return 0;
    return !(length == 1 && name[0] == '.') && !(length == 2 && name[0] == '.' && name[1] == '.');
}

// A record's line parsed: its kind and fields. The text of the damage, or
// null.
const char* parseRecordLine(char* line, JournalEntry* entry, int64_t* nameLength) {
    char* fields[8];
    const char* space = strchr(line, ' ');
    const size_t wordLength = space != nullptr ? static_cast<size_t>(space - line) : strlen(line);
    int32_t kind = -1;
    for (int32_t k = 0; k < 4; k++)
        if (strlen(kKinds[k].word) == wordLength && strncmp(line, kKinds[k].word, wordLength) == 0)
            kind = k;
    if (kind < 0 || !splitFields(line, fields, kKinds[kind].fields))
        return "a line is not one Kestrom writes";
    entry->kind = static_cast<JournalKind>(kind);
    int32_t parsed = parseSize(fields[0], nameLength) && parseSize(fields[1], &entry->length) &&
                     parseHash(fields[2], &entry->hash);
    if (entry->kind == JournalKind::Appended)
        parsed = parsed && parseSize(fields[3], &entry->oldSize) &&
                 parseHash(fields[4], &entry->oldHash) && parseTime(fields + 5, &entry->meta);
    if (entry->kind == JournalKind::Deleted || entry->kind == JournalKind::Unlinked)
        parsed = parsed && parseU32(fields[3], 8, 07777, &entry->meta.mode) &&
                 parseU32(fields[4], 10, UINT32_MAX, &entry->meta.uid) &&
                 parseU32(fields[5], 10, UINT32_MAX, &entry->meta.gid) &&
                 parseTime(fields + 6, &entry->meta);
    return parsed ? nullptr : "a line is not one Kestrom writes";
}

// The rest of a record after its line: the name, the bytes (kept in
// memory for an appended line and a link's target, else only hashed) and
// the line feed. The text of the damage, or null.
const char* readRecordBody(Source* source, int64_t nameLength, int64_t largestRecord,
                           JournalEntry* entry) {
    const int64_t left = source->size - source->at;
    if (nameLength > static_cast<int64_t>(JOURNAL_NAME_MAX))
        return "a name is longer than a file name can be";
    if (entry->length > largestRecord) return "a record is larger than the card";
    if (nameLength > left || entry->length > left - nameLength) return "its sizes do not add up";
    const int32_t kept =
        entry->kind == JournalKind::Appended || entry->kind == JournalKind::Unlinked;
    const size_t most =
        entry->kind == JournalKind::Appended ? JOURNAL_LINE_MAX : JOURNAL_TARGET_MAX;
    if (kept && (entry->length == 0 || entry->length > static_cast<int64_t>(most)))
        return "a record is longer than Kestrom writes";
    char name[JOURNAL_NAME_MAX + 1];
    takeBytes(source, name, nameLength, nullptr);
    name[nameLength] = '\0';
    if (!isOneName(name, static_cast<size_t>(nameLength)))
        return "a name is not one name in the game folder";
    entry->name = z_str_dup(name);
    entry->offset = source->at;
    uint64_t hash = BYTE_HASH_START;
    if (kept) {
        entry->bytes = static_cast<char*>(z_mem_alloc(static_cast<size_t>(entry->length) + 1));
        entry->bytes[entry->length] = '\0';
    }
    if (takeBytes(source, entry->bytes, entry->length, &hash) != entry->length)
        return "it is cut short";
    if (kept && memchr(entry->bytes, '\0', static_cast<size_t>(entry->length)) != nullptr)
        return "a record holds a NUL byte";
    char feed = 0;
    if (takeBytes(source, &feed, 1, nullptr) != 1 || feed != '\n') return "its sizes do not add up";
    return hash == entry->hash ? nullptr : "a record's bytes do not match their hash";
}

void freeEntries(JournalEntry* entries, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        free(entries[i].name);
        free(entries[i].bytes);
    }
    free(entries);
}

// The journal's records up to its end line, checked: the damage, or null
// with the journal filled in.
const char* readRecords(Source* source, int64_t largestRecord, Journal* journal) {
    char line[kLongestLine];
    if (takeLine(source, line) != Taken::kLine || strcmp(line, kHeader) != 0)
        return source->size == 0 ? "it is empty" : "it does not begin as an undo journal";
    const size_t taskLength = strlen("task ");
    if (takeLine(source, line) != Taken::kLine || strncmp(line, "task ", taskLength) != 0)
        return "it does not begin as an undo journal";
    const char* word = line + taskLength;
    const size_t wordLength = strlen(word);
    if (wordLength == 0 || wordLength > kWordMax ||
        strspn(word, "abcdefghijklmnopqrstuvwxyz") != wordLength)
        return "it does not begin as an undo journal";
    journal->word = z_str_dup(word);
    int32_t capacity = 0;
    for (;;) {
        const uint64_t sumBefore = source->sum;
        const Taken taken = takeLine(source, line);
        if (taken != Taken::kLine) return lineDamage(taken);
        if (strncmp(line, "end ", 4) == 0) {
            char* fields[2];
            uint64_t records = 0, checksum = 0;
            if (!splitFields(line, fields, 2) ||
                !parseUnsigned(fields[0], 10, INT32_MAX, &records) ||
                !parseHash(fields[1], &checksum))
                return "a line is not one Kestrom writes";
            if (records != static_cast<uint64_t>(journal->count))
                return "its record count does not match";
            if (checksum != sumBefore) return "its checksum does not match";
            return source->at == source->size ? nullptr : "bytes follow its end line";
        }
        if (journal->count == JOURNAL_MOST_RECORDS) return "it holds more records than a run makes";
        array_room(&journal->entries, journal->count, &capacity);
        JournalEntry* entry = &journal->entries[journal->count++];
        *entry = {};
        int64_t nameLength = 0;
        const char* damage = parseRecordLine(line, entry, &nameLength);
        if (damage == nullptr) damage = readRecordBody(source, nameLength, largestRecord, entry);
        if (damage != nullptr) return damage;
    }
}

}  // namespace

Journal* journal_read(int fd, int64_t largestRecord, const char** damage, int32_t* error) {
    *damage = nullptr;
    *error = 0;
    struct stat status;
    if (fstat(fd, &status) != 0) {
        *error = errno;
        return nullptr;
    }
    if (!S_ISREG(status.st_mode)) {
        *damage = "it is not a regular file";
        return nullptr;
    }
    // A journal is written byte by byte: one with a hole was made some
    // other way (a sparse file claiming gigabytes), and is told at once.
    // A kernel or file system that cannot tell holes answers otherwise.
    const off_t hole = lseek(fd, 0, SEEK_HOLE);
    if (hole >= 0 && hole < status.st_size) {
        *damage = "it has holes";
        return nullptr;
    }
    char buffer[kReadPiece];
    Source source = {fd, status.st_size, 0, buffer, 0, 0, BYTE_HASH_START, 0};
    auto* journal = static_cast<Journal*>(z_mem_calloc(1, sizeof(Journal)));
    const char* found = readRecords(&source, largestRecord, journal);
    if (source.error != 0) {
        *error = source.error;
    } else if (found != nullptr) {
        *damage = found;
    } else {
        return journal;
    }
    journal_free(journal);
    return nullptr;
}

void journal_free(Journal* journal) {
    if (journal == nullptr) return;
    freeEntries(journal->entries, journal->count);
    free(journal->word);
    free(journal);
}

int32_t journal_copyBytes(int journal, int64_t offset, int64_t length, uint64_t hash, int out) {
    uint64_t copied = BYTE_HASH_START;
    int64_t done = 0;
    const int32_t error = fileBytes_hash(journal, offset, length, &copied, writePiece, &out, &done);
    if (error != 0) return error;
    return done == length && copied == hash ? 0 : JOURNAL_STALE;
}

void journal_startWriting(JournalWriter* writer, int fd, const char* word) {
    *writer = {fd, static_cast<char*>(z_mem_alloc(kPiece)), 0, 0, BYTE_HASH_START, 0, 0};
    putLine(writer, "%s\ntask %s\n", kHeader, word);
}

void journal_putCreated(JournalWriter* writer, const char* name, const char* bytes, size_t length) {
    Head head = headOf("created");
    addDecimal(&head, strlen(name));
    addDecimal(&head, length);
    addHash(&head, hashOf(bytes, length));
    putHead(writer, &head);
    put(writer, name, strlen(name));
    put(writer, bytes, length);
    putRecordEnd(writer);
}

void journal_putAppended(JournalWriter* writer, const char* name, int64_t oldSize, uint64_t oldHash,
                         const FileMeta* meta, const char* line, size_t length) {
    Head head = headOf("appended");
    addDecimal(&head, strlen(name));
    addDecimal(&head, length);
    addHash(&head, hashOf(line, length));
    addSigned(&head, oldSize);
    addHash(&head, oldHash);
    addTime(&head, meta);
    putHead(writer, &head);
    put(writer, name, strlen(name));
    put(writer, line, length);
    putRecordEnd(writer);
}

int32_t journal_putDeleted(JournalWriter* writer, const char* name, int file, int64_t size,
                           uint64_t hash, const FileMeta* meta) {
    const Mark mark = markOf(writer);
    Head head = headOf("deleted");
    addDecimal(&head, strlen(name));
    addSigned(&head, size);
    addHash(&head, hash);
    addOwnerAndTime(&head, meta);
    putHead(writer, &head);
    put(writer, name, strlen(name));
    uint64_t read = BYTE_HASH_START;
    int64_t done = 0;
    if (writer->error == 0) {
        const int32_t error = fileBytes_hash(file, 0, size, &read, putPiece, writer, &done);
        if (writer->error == 0) writer->error = error;
    }
    if (writer->error != 0) return writer->error;
    // The file changed since the plan read it: its record goes, and so does
    // the change.
    if (done != size || read != hash) {
        rollBack(writer, mark);
        return writer->error != 0 ? writer->error : JOURNAL_STALE;
    }
    putRecordEnd(writer);
    return 0;
}

void journal_putUnlinked(JournalWriter* writer, const char* name, const char* target, size_t length,
                         const FileMeta* meta) {
    Head head = headOf("unlinked");
    addDecimal(&head, strlen(name));
    addDecimal(&head, length);
    addHash(&head, hashOf(target, length));
    addOwnerAndTime(&head, meta);
    putHead(writer, &head);
    put(writer, name, strlen(name));
    put(writer, target, length);
    putRecordEnd(writer);
}

int32_t journal_finishWriting(JournalWriter* writer) {
    const uint64_t sum = writer->sum;
    putLine(writer, "end %d %016" PRIx64 "\n", writer->records, sum);
    flush(writer);
    free(writer->buffer);
    writer->buffer = nullptr;
    return writer->error;
}
