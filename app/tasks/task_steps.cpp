// The steps the tasks share: the folders they work in, the sync before
// "Done!", the closing lines and the icon and delete tasks' plans over the
// game folder's INI files. Owns the sync call.
#include "task_steps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "card.h"
#include "ini_files.h"
#include "zel_pack_str.h"

namespace {

int syncFileSystem(int fd) { return syncfs(fd); }

SyncCall syncCall = syncFileSystem;

}  // namespace

void task_setSync(SyncCall sync) { syncCall = sync != nullptr ? sync : syncFileSystem; }

char* task_folder(const Report* report, const char* devicePath, const char* verb) {
    char* folder = card_onPc(devicePath);
    if (folder == nullptr) {
        report_line(report, LineKind::Error, "Can't %s %s: %s not given", verb, devicePath,
                    card_optionFor(devicePath));
        return nullptr;
    }
    struct stat status;
    if (stat(folder, &status) != 0 || !S_ISDIR(status.st_mode)) {
        char* shown = card_shownPath(devicePath);
        report_line(report, LineKind::Error, "Can't find %s", shown);
        free(shown);
        free(folder);
        return nullptr;
    }
    return folder;
}

char* task_gameFolder(const Report* report, Identities* identities) {
    char* folder = task_folder(report, CARD_GAME, "find");
    if (folder == nullptr) return nullptr;
    Resolved resolved = identity_resolve(identities, folder);
    if (resolved.place != nullptr) {
        free(folder);
        folder = resolved.place;
        resolved.place = nullptr;
    }
    identity_freeResolved(&resolved);
    return folder;
}

// Everything the run wrote, appended or deleted lies in the game folder, so
// one sync of the file system holding it covers all of it. A kernel older
// than 2.6.39 (the Wiz's is 2.6.24) has no syncfs and answers ENOSYS: then
// every file system is synced, which sync() does on any kernel (it reports
// nothing, and on Linux returns once the data is written).
int32_t task_syncFolder(int fd) {
    if (syncCall(fd) == 0) return 0;
    if (errno != ENOSYS) return errno;
    sync();
    return 0;
}

void task_sync(const Report* report, const char* gameFolder) {
    report_cardWait(report);
    const int fd = open(gameFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int32_t error = fd >= 0 ? task_syncFolder(fd) : errno;
    if (fd >= 0) close(fd);
    if (error != 0) report_line(report, LineKind::Error, "Can't save the changes on the card");
}

char* task_shownInGame(const char* name) {
    char* devicePath = z_str_merge(3, CARD_GAME, "/", name);
    char* shown = card_shownPath(devicePath);
    free(devicePath);
    return shown;
}

void task_cannotRead(const Report* report, int32_t error) {
    char* shown = card_shownPath(CARD_GAME);
    report_failure(report, report_cause(error), "Can't read %s", shown);
    free(shown);
}

void task_cannotReadJournals(Plan* plan, int32_t error) {
    char* shown = card_shownPath(CARD_UNDO);
    plan_addFailure(plan, error, "Can't read the undo journal in %s", shown);
    free(shown);
}

void task_finish(const Report* report, const char* summaryFormat, int32_t count) {
    report_line(report, LineKind::Done, "%s", "Done!");
    if (summaryFormat != nullptr) report_line(report, LineKind::Summary, summaryFormat, count);
}

Plan* task_planOverIniFiles(IniFilePlanner planner, void* context, const Task* task,
                            const Report* report) {
    Plan* plan = plan_make(task);
    report_line(report, LineKind::Progress, "%s", "Reading INI files");
    Identities identities = identities_make();
    plan->gameFolder = task_gameFolder(report, &identities);
    if (plan->gameFolder == nullptr) {
        identities_free(&identities);
        return plan;
    }
    char* gameIdentity = identity_of(&identities, plan->gameFolder);
    IniRun run = {plan,
                  report,
                  plan->gameFolder,
                  gameIdentity != nullptr ? gameIdentity : plan->gameFolder,
                  identities_ignoresCase(&identities, plan->gameFolder),
                  &identities,
                  context};
    plan->space = foresight_space(plan->gameFolder);
    IniListing files;
    if (!iniFiles_list(plan->gameFolder, run.anyCase, &files)) {
        task_cannotRead(report, errno);
    } else {
        report_line(report, LineKind::Progress, "Found %d INI files", files.count);
        for (int32_t i = 0; i < files.count; i++) planner(&run, &files.files[i]);
        iniFiles_freeIniListing(&files);
    }
    free(gameIdentity);
    identities_free(&identities);
    return plan;
}
