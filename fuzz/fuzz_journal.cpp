// Fuzz target for the undo journal reader, which reads a file anyone who
// had the card could have made: any bytes must come back as damage (or a
// read error), or as a journal whose every name is one name in the game
// folder and whose every record lies inside the file; such a journal,
// written out again by the writer from its records, must give back exactly
// the input, so the reader takes nothing but what the writer writes.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "byte_set.h"
#include "fuzz_support.h"
#include "journal_format.h"

namespace {

// A scratch file of its own for the bytes written out again, and one for a
// deleted file's bytes (the writer streams them from a descriptor).
int scratch() {
    FILE* file = tmpfile();
    FUZZ_CHECK(file != nullptr);
    return dup(fileno(file));
}

std::string contents(int fd) {
    std::string bytes;
    char piece[4096];
    for (off_t at = 0;;) {
        const ssize_t got = pread(fd, piece, sizeof piece, at);
        FUZZ_CHECK(got >= 0);
        if (got == 0) return bytes;
        bytes.append(piece, static_cast<size_t>(got));
        at += got;
    }
}

void reset(int fd, const uint8_t* data, size_t size) {
    FUZZ_CHECK(ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0);
    FUZZ_CHECK(size == 0 || write(fd, data, size) == static_cast<ssize_t>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int out = scratch();
    static const int deleted = scratch();
    const int fd = open(fuzz::scratchFile(data, size), O_RDONLY);
    FUZZ_CHECK(fd >= 0);
    const char* damage = nullptr;
    int32_t error = 0;
    Journal* journal = journal_read(fd, INT64_MAX, &damage, &error);
    close(fd);
    if (journal == nullptr) {
        FUZZ_CHECK(damage != nullptr || error != 0);
        return 0;
    }
    reset(out, nullptr, 0);
    JournalWriter writer;
    journal_startWriting(&writer, out, journal->word);
    for (int32_t i = 0; i < journal->count; i++) {
        const JournalEntry& e = journal->entries[i];
        const size_t length = strlen(e.name);
        FUZZ_CHECK(length > 0 && length <= JOURNAL_NAME_MAX && strchr(e.name, '/') == nullptr);
        FUZZ_CHECK(strcmp(e.name, ".") != 0 && strcmp(e.name, "..") != 0);
        FUZZ_CHECK(e.offset >= 0 && e.length >= 0 &&
                   static_cast<uint64_t>(e.offset + e.length) <= size);
        const auto* bytes = reinterpret_cast<const char*>(data) + e.offset;
        FUZZ_CHECK(byteSet_hashMore(BYTE_HASH_START, bytes, static_cast<size_t>(e.length)) ==
                   e.hash);
        const size_t n = static_cast<size_t>(e.length);
        switch (e.kind) {
            case JournalKind::Created:
                journal_putCreated(&writer, e.name, bytes, n);
                break;
            case JournalKind::Appended:
                FUZZ_CHECK(memcmp(e.bytes, bytes, n) == 0);
                journal_putAppended(&writer, e.name, e.oldSize, e.oldHash, &e.meta, e.bytes, n);
                break;
            case JournalKind::Deleted:
                reset(deleted, data + e.offset, n);
                FUZZ_CHECK(
                    journal_putDeleted(&writer, e.name, deleted, e.length, e.hash, &e.meta) == 0);
                break;
            case JournalKind::Unlinked:
                FUZZ_CHECK(memcmp(e.bytes, bytes, n) == 0);
                journal_putUnlinked(&writer, e.name, e.bytes, n, &e.meta);
                break;
        }
    }
    FUZZ_CHECK(journal_finishWriting(&writer) == 0);
    FUZZ_CHECK(contents(out) == std::string(reinterpret_cast<const char*>(data), size));
    journal_free(journal);
    return 0;
}
