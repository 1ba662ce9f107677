// The dry run's foresight: access(W_OK) for writable folders and files
// (a read-only mount refuses it even to root), lstat and the sticky bit for
// deletions, and statvfs for the room a card has left. A change's need is
// counted in blocks as the file system allocates them (a small file takes
// a whole block); the plan takes the needs from the room in the real run's
// order, so a card that fills up during the real run fails it at the same
// file.
#include "foresight.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The error access() gives, or 0.
int32_t accessError(const char* path, int mode) { return access(path, mode) == 0 ? 0 : errno; }

uint64_t blocksFor(const Space* space, uint64_t bytes) {
    return (bytes + space->blockSize - 1) / space->blockSize;
}

}  // namespace

Space foresight_space(const char* folder) {
    struct statvfs status;
    struct stat folderStatus;
    Space space = {};
    space.blockSize = 1;
    space.user = geteuid();
    space.writeError = accessError(folder, W_OK);
    if (stat(folder, &folderStatus) == 0) {
        space.device = static_cast<uint64_t>(folderStatus.st_dev);
        space.sticky = (folderStatus.st_mode & S_ISVTX) != 0;
        space.owner = folderStatus.st_uid;
    } else if (space.writeError == 0) {
        space.writeError = errno;
    }
    if (statvfs(folder, &status) != 0 || status.f_blocks == 0) return space;
    const int32_t root = space.user == 0;
    space.known = 1;
    space.blockSize = status.f_frsize != 0 ? status.f_frsize : status.f_bsize;
    space.freeBlocks = root ? status.f_bfree : status.f_bavail;
    space.filesKnown = status.f_files != 0;
    space.freeFiles = root ? status.f_ffree : status.f_favail;
    return space;
}

Need foresight_create(const Space* space, size_t length) {
    return {space->writeError, blocksFor(space, length), 1};
}

Need foresight_append(const Space* space, const char* file, size_t length) {
    struct stat status;
    if (stat(file, &status) != 0) return {errno, 0, 0};
    if (S_ISDIR(status.st_mode)) return {EISDIR, 0, 0};
    // The blocks already given to the file hold what fits in them.
    const uint64_t allocated = static_cast<uint64_t>(status.st_blocks) * 512u;
    const uint64_t needed = static_cast<uint64_t>(status.st_size) + length;
    return {accessError(file, W_OK), needed <= allocated ? 0 : blocksFor(space, needed - allocated),
            0};
}

int32_t foresight_take(Space* space, const Need* need) {
    if (!space->known) return 0;
    if (need->blocks > space->freeBlocks || (space->filesKnown && need->files > space->freeFiles))
        return ENOSPC;
    space->freeBlocks -= need->blocks;
    if (space->filesKnown) space->freeFiles -= need->files;
    return 0;
}

int32_t foresight_delete(const Space* space, const struct stat* entry) {
    if (S_ISDIR(entry->st_mode)) return EISDIR;
    if (space->writeError != 0) return space->writeError;
    if (space->sticky && space->user != 0 && space->user != entry->st_uid &&
        space->user != space->owner)
        return EPERM;
    return 0;
}
