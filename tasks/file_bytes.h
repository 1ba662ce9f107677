// The loops over an open file's bytes that the tasks' writers and checks
// share: writing a run of bytes whole, and reading a run in pieces while
// hashing it (byte_set.h's hash), each again after a signal.
#pragma once
#include <cstddef>
#include <cstdint>

// Writes the `length` bytes whole, in as many writes as it takes: 0, or the
// errno of the write that failed (ENOSPC for one that wrote nothing, a full
// card); `done` receives the bytes written.
int32_t fileBytes_writeAll(int fd, const char* bytes, size_t length, size_t* done);

// What fileBytes_hash hands each piece read to: 0 to go on, or an error
// that stops the read.
using PieceUse = int32_t (*)(void* context, const char* piece, size_t length);
// Reads `size` bytes of the open file from `offset` in pieces, hashing them
// on from `*hash` and handing each to `use` (null: none): 0 once the file
// ends or every byte is read, else the errno of a read or `use`'s error;
// `done` receives the bytes read (fewer than `size` when the file ended).
int32_t fileBytes_hash(int fd, int64_t offset, int64_t size, uint64_t* hash, PieceUse use,
                       void* context, int64_t* done);
