// The file status calls of the Wiz's static build, answered from the
// kernel's own stat64 family. The C library tries statx first on every
// call (for 64-bit times) and falls back to fstatat64 when the kernel
// answers ENOSYS; the Wiz's Linux 2.6.24 has no statx, so every stat would
// cost a refused call and the library's second try. These definitions take
// the library's place at the static link (the header maps the names to
// the library's own symbols) and make the one call the kernel has. Its
// times are 32-bit unsigned seconds, which hold until 2106. Owns nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace {

// The kernel's struct stat64 on ARM EABI (64-bit members 8-aligned).
struct KernelStat {
    uint64_t dev;
    uint32_t pad0;
    uint32_t truncatedIno;
    uint32_t mode;
    uint32_t nlink;
    uint32_t uid;
    uint32_t gid;
    uint64_t rdev;
    uint32_t pad1;
    int64_t size;
    uint32_t blksize;
    uint64_t blocks;
    uint32_t atime;
    uint32_t atimeNsec;
    uint32_t mtime;
    uint32_t mtimeNsec;
    uint32_t ctime;
    uint32_t ctimeNsec;
    uint64_t ino;
};
static_assert(sizeof(KernelStat) == 104, "the kernel's stat64 on ARM EABI is 104 bytes");

// The library's record from the kernel's, every member the library fills.
void convert(const KernelStat& from, struct stat* to) {
    *to = {};
    to->st_dev = from.dev;
    to->st_ino = from.ino;
    to->st_mode = from.mode;
    to->st_nlink = from.nlink;
    to->st_uid = from.uid;
    to->st_gid = from.gid;
    to->st_rdev = from.rdev;
    to->st_size = from.size;
    to->st_blksize = static_cast<blksize_t>(from.blksize);
    to->st_blocks = static_cast<blkcnt_t>(from.blocks);
    to->st_atim = {static_cast<time_t>(from.atime), static_cast<long>(from.atimeNsec)};
    to->st_mtim = {static_cast<time_t>(from.mtime), static_cast<long>(from.mtimeNsec)};
    to->st_ctim = {static_cast<time_t>(from.ctime), static_cast<long>(from.ctimeNsec)};
}

// One kernel call, its record converted when it succeeds; -1 with errno
// set (by syscall) when it fails.
int answered(long result, const KernelStat& status, struct stat* to) {
    if (result != 0) return -1;
    convert(status, to);
    return 0;
}

}  // namespace

extern "C" {

int fstatat(int fd, const char* __restrict path, struct stat* __restrict to, int flags) {
    KernelStat status;
    return answered(syscall(SYS_fstatat64, fd, path, &status, flags), status, to);
}

int stat(const char* __restrict path, struct stat* __restrict to) {
    return fstatat(AT_FDCWD, path, to, 0);
}

int lstat(const char* __restrict path, struct stat* __restrict to) {
    return fstatat(AT_FDCWD, path, to, AT_SYMLINK_NOFOLLOW);
}

int fstat(int fd, struct stat* to) {
    KernelStat status;
    return answered(syscall(SYS_fstat64, fd, &status), status, to);
}

}  // extern "C"
