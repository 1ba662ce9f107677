// The dry run's foresight: access(W_OK) for writable folders and files
// (a read-only mount refuses it even to root), lstat and the sticky bit for
// deletions, and statvfs for the room a card has left. The room is counted
// down as the dry run would use it, block by block as the file system
// allocates (a small file takes a whole block), so a card that fills up
// during the real run fails it at the same file.
#include "foresight.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The error access() gives, or 0.
int32_t accessError(const char* path, int mode) { return access(path, mode) == 0 ? 0 : errno; }

// Takes `blocks` blocks (and `files` files) from the room; ENOSPC when they
// do not fit.
int32_t take(Space* space, uint64_t blocks, uint64_t files) {
    if (!space->known) return 0;
    if (blocks > space->freeBlocks || (space->filesKnown && files > space->freeFiles))
        return ENOSPC;
    space->freeBlocks -= blocks;
    if (space->filesKnown) space->freeFiles -= files;
    return 0;
}

uint64_t blocksFor(const Space* space, uint64_t bytes) {
    return (bytes + space->blockSize - 1) / space->blockSize;
}

}  // namespace

Space foresight_space(const char* folder) {
    struct statvfs status;
    Space space = {0, 1, 0, 0, 0};
    if (statvfs(folder, &status) != 0 || status.f_blocks == 0) return space;
    const int32_t root = geteuid() == 0;
    space.known = 1;
    space.blockSize = status.f_frsize != 0 ? status.f_frsize : status.f_bsize;
    space.freeBlocks = root ? status.f_bfree : status.f_bavail;
    space.filesKnown = status.f_files != 0;
    space.freeFiles = root ? status.f_ffree : status.f_favail;
    return space;
}

int32_t foresight_create(Space* space, const char* folder, size_t length) {
    if (const int32_t error = accessError(folder, W_OK)) return error;
    return take(space, blocksFor(space, length), 1);
}

int32_t foresight_append(Space* space, const char* file, size_t length) {
    struct stat status;
    if (stat(file, &status) != 0) return errno;
    if (S_ISDIR(status.st_mode)) return EISDIR;
    if (const int32_t error = accessError(file, W_OK)) return error;
    // The blocks already given to the file hold what fits in them.
    const uint64_t allocated = static_cast<uint64_t>(status.st_blocks) * 512u;
    const uint64_t needed = static_cast<uint64_t>(status.st_size) + length;
    return needed <= allocated ? 0 : take(space, blocksFor(space, needed - allocated), 0);
}

int32_t foresight_delete(const char* folder, const char* entry) {
    struct stat status, folderStatus;
    if (lstat(entry, &status) != 0) return errno;
    if (S_ISDIR(status.st_mode)) return EISDIR;
    if (const int32_t error = accessError(folder, W_OK)) return error;
    if (stat(folder, &folderStatus) != 0) return errno;
    const uid_t user = geteuid();
    if ((folderStatus.st_mode & S_ISVTX) != 0 && user != 0 && user != status.st_uid &&
        user != folderStatus.st_uid)
        return EPERM;
    return 0;
}
