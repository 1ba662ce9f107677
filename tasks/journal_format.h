// The bytes of an undo journal: a run's records written to a file piece by
// piece, and a journal read back and checked whole before undo trusts any of
// it. Neither side ever holds a file's bytes whole: a deleted file is
// streamed into the journal from its descriptor, and a record's bytes stay
// in the journal, known by where they lie, their length and their hash,
// until undo copies them back. A journal found on the card is outside
// input: every name it gives must be one name in the game folder, every
// size must add up, and a checksum over the whole file must match, or the
// whole journal is damaged.
#pragma once
#include <cstddef>
#include <cstdint>

#include "plan.h"

// The longest name a record may give (one entry of the game folder).
constexpr size_t JOURNAL_NAME_MAX = 255;
// The longest appended line and link target a record may hold: both are
// read back into memory, so both are bounded.
constexpr size_t JOURNAL_LINE_MAX = 16384;
constexpr size_t JOURNAL_TARGET_MAX = 4095;
// The most records a journal holds: more than a run could ever be given (a
// FAT folder holds at most 65,536 entries), so that what undo reads back
// stays bounded.
constexpr int32_t JOURNAL_MOST_RECORDS = 1 << 18;

// The outcome of putting a deleted file's bytes in a journal when the file
// is no longer as the plan read it: the record is left out and the change
// is not to be made.
constexpr int32_t JOURNAL_STALE = PLAN_CHANGED_SINCE;

// One change a journal holds, as undo needs it.
enum class JournalKind : int32_t {
    Created,  // a new file of `length` bytes hashing to `hash`
    Appended,  // the line `bytes` appended to a file of `oldSize` bytes hashing to `oldHash`
    Deleted,  // a file of `length` bytes hashing to `hash` removed
    Unlinked,  // a symbolic link to `bytes` removed
};

struct JournalEntry {
    JournalKind kind;
    char* name;  // one name in the game folder
    int64_t offset;  // where the record's bytes start in the journal file
    int64_t length;  // how many bytes the record holds
    uint64_t hash;  // their hash (byte_set.h)
    char* bytes;  // Appended: the line; Unlinked: the target; else null
    int64_t oldSize;  // Appended: the file's size before
    uint64_t oldHash;  // Appended: the hash of its bytes before
    FileMeta meta;  // Appended: the file's time before; Deleted, Unlinked: its mode, owner and time
};

// A journal read back whole: the run's task word and its changes in order.
struct Journal {
    char* word;
    JournalEntry* entries;
    int32_t count;
};

// Reads the open journal and checks it whole: a new Journal, or null with
// `damage` saying what is wrong with it (a short text that follows "is
// damaged: ") or, when it could not be read, `error` its errno. A record
// longer than `largestRecord` bytes (the size of the card it lies on) is
// damage too. Memory stays bounded whatever the file's size.
Journal* journal_read(int fd, int64_t largestRecord, const char** damage, int32_t* error);
// Releases a journal read back.
void journal_free(Journal* journal);
// Copies a record's `length` bytes from the journal at `offset` to `out`, in
// pieces: 0, an errno, or JOURNAL_STALE when they no longer hash to `hash`
// (the journal changed since it was read).
int32_t journal_copyBytes(int journal, int64_t offset, int64_t length, uint64_t hash, int out);

// A journal being written: records go through a fixed buffer to the file,
// and the checksum of every byte so far is kept for the end line.
struct JournalWriter {
    int fd;
    char* buffer;
    size_t used;
    int64_t written;  // bytes already in the file
    uint64_t sum;  // the checksum of every byte put so far
    int32_t records;
    int32_t error;  // the first errno met; nothing more is written after one
};

// Starts a journal of the task's run on the empty file.
void journal_startWriting(JournalWriter* writer, int fd, const char* word);
// The record of a new file of `length` bytes.
void journal_putCreated(JournalWriter* writer, const char* name, const char* bytes, size_t length);
// The record of a line appended to a file of `oldSize` bytes hashing to
// `oldHash`, whose time before was `meta`'s.
void journal_putAppended(JournalWriter* writer, const char* name, int64_t oldSize, uint64_t oldHash,
                         const FileMeta* meta, const char* line, size_t length);
// The record of a file to delete, its bytes streamed from the open `file`:
// 0, or JOURNAL_STALE when they are not `size` bytes hashing to `hash` (the
// record is then taken out again), or the writer's errno.
int32_t journal_putDeleted(JournalWriter* writer, const char* name, int file, int64_t size,
                           uint64_t hash, const FileMeta* meta);
// The record of a symbolic link to delete, with its owner and time.
void journal_putUnlinked(JournalWriter* writer, const char* name, const char* target, size_t length,
                         const FileMeta* meta);
// Writes the end line and what is still buffered; releases the buffer.
// Returns the writer's errno, 0 when every byte was written.
int32_t journal_finishWriting(JournalWriter* writer);
