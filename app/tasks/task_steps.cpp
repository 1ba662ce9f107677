// The steps the tasks share: the folders they work in, the sync before
// "Done!", the closing lines and the icon and delete tasks' run over the
// game folder's INI files. Owns the sync call.
#include "task_steps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "card.h"
#include "ini_files.h"
#include "ini_format.h"

namespace {

int syncFileSystem(int fd) { return syncfs(fd); }

SyncCall syncCall = syncFileSystem;

}  // namespace

void task_setSync(SyncCall sync) { syncCall = sync != nullptr ? sync : syncFileSystem; }

char* task_folder(const Report* report, const char* devicePath, const char* unseen) {
    char* folder = card_onPc(devicePath);
    if (folder == nullptr) {
        report_line(report, LineKind::Error, "Can't %s", unseen);
        return nullptr;
    }
    struct stat status;
    if (stat(folder, &status) != 0 || !S_ISDIR(status.st_mode)) {
        report_line(report, LineKind::Error, "Can't find %s", devicePath);
        free(folder);
        return nullptr;
    }
    return folder;
}

// Everything the run wrote, appended or deleted lies in the game folder, so
// one sync of the file system holding it covers all of it. A kernel older
// than 2.6.39 (the Wiz's is 2.6.24) has no syncfs and answers ENOSYS: then
// every file system is synced, which sync() does on any kernel (it reports
// nothing, and on Linux returns once the data is written).
void task_sync(const Report* report, const char* gameFolder) {
    report_cardWait(report);
    const int fd = open(gameFolder, O_RDONLY | O_DIRECTORY);
    int synced = 0;
    if (fd >= 0) {
        synced = syncCall(fd) == 0;
        if (!synced && errno == ENOSYS) {
            sync();
            synced = 1;
        }
        close(fd);
    }
    if (!synced) report_line(report, LineKind::Error, "Can't save the changes on the card");
}

void task_finish(const Report* report, const char* summaryFormat, int32_t count) {
    report_line(report, LineKind::Done, "%s", "Done!");
    report_line(report, LineKind::Summary, summaryFormat, count);
}

int32_t task_overIniFiles(IniFileHandler handle, int32_t dryRun, const Report* report,
                          const char* summaryFormat) {
    report_line(report, LineKind::Progress, "%s", "Reading INI files");
    char* gameFolder = task_folder(report, INI_GAME_FOLDER, "find /mnt/sd/game: --sd not given");
    int32_t count = 0;
    if (gameFolder != nullptr) {
        List* files = iniFiles_list(gameFolder);
        report_line(report, LineKind::Progress, "Found %d INI files", files->items);
        const IniRun run = {dryRun, report, gameFolder};
        while (z_list_iterate(files))
            count += handle(&run, static_cast<FilePath*>(files->current->content));
        iniFiles_freeListing(files);
        if (!dryRun && count > 0) task_sync(report, gameFolder);
        free(gameFolder);
    }
    task_finish(report, summaryFormat, count);
    return count;
}
