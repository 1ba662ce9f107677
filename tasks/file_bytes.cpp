// Writing a run of bytes whole and reading one while hashing it.
#include "file_bytes.h"

#include <unistd.h>

#include <cerrno>

#include "byte_set.h"

namespace {

// The piece the reads go through.
constexpr size_t kPiece = 16384;

}  // namespace

int32_t fileBytes_writeAll(int fd, const char* bytes, size_t length, size_t* done) {
    *done = 0;
    while (*done < length) {
        const ssize_t got = write(fd, bytes + *done, length - *done);
        // An interrupted write has written nothing, so the same range is tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return got < 0 ? errno : ENOSPC;
        *done += static_cast<size_t>(got);
    }
    return 0;
}

int32_t fileBytes_hash(int fd, int64_t offset, int64_t size, uint64_t* hash, PieceUse use,
                       void* context, int64_t* done) {
    char piece[kPiece];
    *done = 0;
    while (*done < size) {
        // Compared as 64-bit values first, and narrowed to size_t only once the rest is known to
        // be below one piece.
        const size_t want = size - *done < static_cast<int64_t>(kPiece)
                                ? static_cast<size_t>(size - *done)
                                : kPiece;
        // pread takes its own offset, so the descriptor's file position is neither used nor moved.
        const ssize_t got = pread(fd, piece, want, offset + *done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return errno;
        // An early end of the file is no error: the caller tells it by `done` being below `size`.
        if (got == 0) return 0;
        *hash = byteSet_hashMore(*hash, piece, static_cast<size_t>(got));
        if (use != nullptr) {
            // When this stops the read, the piece is already in the hash but not counted in
            // `done`.
            const int32_t error = use(context, piece, static_cast<size_t>(got));
            if (error != 0) return error;
        }
        *done += got;
    }
    return 0;
}
