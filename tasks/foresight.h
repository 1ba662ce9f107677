// What a real run will meet on the card, foreseen without changing it, so
// that a dry run reports the failures the real run would report: a folder
// or file that may not be written, a folder entry that may not be deleted,
// a card without room. Each answer is the errno the real run's call would
// give, or 0.
#pragma once
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

// What a folder allows, asked once for every change in it: whether it may
// be written, its sticky bit and owner, and the room left on its file
// system, as far as it tells (statvfs): blocks of `blockSize` bytes and
// files. A user-space file system may tell nothing; then no shortage is
// foreseen there.
struct Space {
    uint64_t device;  // the file system's device
    int32_t writeError;  // the errno writing in the folder meets, 0 for none
    int32_t sticky;  // the folder has the sticky bit
    uint32_t owner;  // the folder's owner
    uint32_t user;  // the user the run is
    int32_t known;  // 1 when the file system tells its free blocks
    uint64_t blockSize;
    uint64_t freeBlocks;
    int32_t filesKnown;  // 1 when it also tells its free files (inodes)
    uint64_t freeFiles;
};

// What a change needs of the card: the errno it is foreseen to meet
// whatever the room (0 for none), and the blocks and files it takes.
struct Need {
    int32_t error;
    uint64_t blocks;
    uint64_t files;
};

// What the folder allows and the room left on the file system holding it
// (the room root may use when the run is root's).
Space foresight_space(const char* folder);
// A new file of `length` bytes in the space's folder: the folder must be
// writable; the file takes a file and its blocks.
Need foresight_create(const Space* space, size_t length);
// `length` bytes appended to the file: a writable regular file; it takes
// the blocks it grows by.
Need foresight_append(const Space* space, const char* file, size_t length);
// Takes what the change needs from the room: 0, or ENOSPC when it does not
// fit (then nothing is taken).
int32_t foresight_take(Space* space, const Need* need);
// An entry of the space's folder removed, given what lstat says of it: it
// must be no folder, and the folder must be writable, also under the sticky
// bit's rule (only the entry's or the folder's owner, or root, may remove
// it there).
int32_t foresight_delete(const Space* space, const struct stat* entry);
