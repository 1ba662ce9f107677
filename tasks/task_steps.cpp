// The steps the tasks share: the folders they work in, the lines of those
// that cannot be read, and the icon and delete tasks' plans over the game
// folder's INI files.
#include "task_steps.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "card.h"
#include "ini_files.h"
#include "zel_pack_str.h"

// Turns device folders into folders on this machine and runs a planner over the game folder's INI
// files. task_planOverIniFiles finds that folder through task_gameFolder, which builds on
// task_folder, then hands each listed file to the planner along with one shared IniRun. When the
// folder cannot be used, a line is reported and the plan comes back with no file planned. Folder
// strings returned here are the caller's to free.
char* task_folder(const Report* report, const char* devicePath, const char* verb) {
    char* folder = card_onPc(devicePath);
    if (folder == nullptr) {
        report_line(report, LineKind::Error, "Can't %s %s: %s not given", verb, devicePath,
                    card_optionFor(devicePath));
        return nullptr;
    }
    struct stat status;
    // stat follows links, so a link that leads to a directory passes here, while a plain file is
    // refused with the same line as a missing folder.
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
    // The resolved place replaces the plain path and now belongs to the caller; it is nulled so
    // that identity_freeResolved cannot release the string being returned. With no place, the path
    // from task_folder stands.
    if (resolved.place != nullptr) {
        free(folder);
        folder = resolved.place;
        resolved.place = nullptr;
    }
    identity_freeResolved(&resolved);
    return folder;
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

Plan* task_planOverIniFiles(IniFilePlanner planner, void* context, Plan* plan,
                            const Report* report) {
    report_line(report, LineKind::Progress, "%s", "Reading INI files");
    Identities identities = identity_make();
    plan->gameFolder = task_gameFolder(report, &identities);
    if (plan->gameFolder == nullptr) {
        identity_free(&identities);
        return plan;
    }
    char* gameIdentity = identity_of(&identities, plan->gameFolder);
    // The run only borrows these strings and the identities, so they are freed after the last
    // planner call. Without an identity the folder's path stands in for it.
    IniRun run = {plan,
                  report,
                  plan->gameFolder,
                  gameIdentity != nullptr ? gameIdentity : plan->gameFolder,
                  identity_ignoresCase(&identities, plan->gameFolder),
                  &identities,
                  context};
    plan->space = foresight_space(plan->gameFolder);
    IniListing files;
    // errno is passed on straight after the failed listing, before another call can change it; the
    // listing is freed only when it succeeded.
    if (!iniFiles_list(plan->gameFolder, run.anyCase, &files)) {
        task_cannotRead(report, errno);
    } else {
        report_line(report, LineKind::Progress, "Found %d INI files", files.count);
        for (int32_t i = 0; i < files.count; i++) planner(&run, &files.files[i]);
        iniFiles_freeIniListing(&files);
    }
    free(gameIdentity);
    identity_free(&identities);
    return plan;
}
