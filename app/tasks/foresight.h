// What a real run will meet on the card, foreseen without changing it, so
// that a dry run reports the failures the real run would report: a folder
// or file that may not be written, a folder entry that may not be deleted,
// a card without room. Each answer is the errno the real run's call would
// give, or 0.
#pragma once
#include <cstddef>
#include <cstdint>

// The room left on the file system of the game folder, as far as it tells
// (statvfs): blocks of `blockSize` bytes and files. A user-space file
// system may tell nothing; then no shortage is foreseen there.
struct Space {
    int32_t known;  // 1 when the file system tells its free blocks
    uint64_t blockSize;
    uint64_t freeBlocks;
    int32_t filesKnown;  // 1 when it also tells its free files (inodes)
    uint64_t freeFiles;
};

// The room left on the file system holding the folder (the room root may
// use when the run is root's).
Space foresight_space(const char* folder);
// A new file of `length` bytes in the folder: the folder must be writable
// and the card must have room; the room is taken from `space` when it fits.
int32_t foresight_create(Space* space, const char* folder, size_t length);
// `length` bytes appended to the file: a writable regular file, and room
// for the blocks it grows by (taken from `space`).
int32_t foresight_append(Space* space, const char* file, size_t length);
// The entry removed from its folder: it must exist, be no folder, and its
// folder must be writable, also under the sticky bit's rule (only the
// entry's or the folder's owner, or root, may remove it there).
int32_t foresight_delete(const char* folder, const char* entry);
