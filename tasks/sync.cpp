// Making a real run's changes durable: one sync of the card's file system.
// Owns the sync call.
#include "sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

int syncFileSystem(int fd) { return syncfs(fd); }

SyncCall syncCall = syncFileSystem;

}  // namespace

void sync_setCall(SyncCall sync) { syncCall = sync != nullptr ? sync : syncFileSystem; }

// Everything the run wrote, appended or deleted lies in the game folder, so
// one sync of the file system holding it covers all of it. A kernel older
// than 2.6.39 (the Wiz's is 2.6.24) has no syncfs and answers ENOSYS: then
// every file system is synced, which sync() does on any kernel (it reports
// nothing, and on Linux returns once the data is written).
int32_t sync_folder(int fd) {
    if (syncCall(fd) == 0) return 0;
    if (errno != ENOSYS) return errno;
    sync();
    return 0;
}

void sync_card(const Report* report, const char* gameFolder) {
    report_cardWait(report);
    const int fd = open(gameFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int32_t error = fd >= 0 ? sync_folder(fd) : errno;
    if (fd >= 0) close(fd);
    if (error != 0) report_line(report, LineKind::Error, "Can't save the changes on the card");
}
