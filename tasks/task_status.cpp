// Card status: what the card holds and what the tasks would find, read in
// one pass and changing nothing: the programs of the game folder and those
// no INI file points to (as Make INI files knows them), the INI files and
// how many name a program that is gone (as Delete unused INI files judges
// them), how many lack a usable icon (as Find missing icons judges them)
// and the run that undo would take back. Its plan holds lines only. Owns
// nothing past the plan.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "card.h"
#include "icon_pick.h"
#include "ini_files.h"
#include "journal.h"
#include "known.h"
#include "task_steps.h"
#include "tasks.h"
#include "walk.h"
#include "zel_pack_file.h"

namespace {

// What the pass over the INI files counts.
struct IniCounts {
    int32_t files;
    int32_t gone;  // no usable path line, or its program is not there in any letters
    int32_t unseen;  // a program this machine cannot look at
    int32_t noIcon;  // a path line, and no icon line naming a usable image
};

// The programs the walk meets, and those no INI file points to.
struct ProgramCounts {
    const KnownTargets* known;
    int32_t found;
    int32_t unknown;
};

int32_t countProgram(void* context, const Program* program) {
    auto* counts = static_cast<ProgramCounts*>(context);
    counts->found++;
    counts->unknown += !known_has(counts->known, program);
    return 0;
}

// 1 when the INI value names a usable image; -1 when it lies where this
// machine cannot see.
int32_t usableIcon(Identities* identities, const char* value) {
    char* image = card_valueOnPc(value);
    if (image == nullptr) return -1;
    const int32_t usable = icon_usable(identities, image);
    free(image);
    return usable;
}

// One listing of the INI files in any letters: every one tells which
// programs are known (as Make INI files reads them), and those that the
// card's own letter-case rule counts as INI files (as the other tasks list
// them) are counted.
IniCounts countIniFiles(const IniListing& files, Identities* identities, KnownTargets* known,
                        int32_t anyCase) {
    IniCounts counts = {};
    for (int32_t i = 0; i < files.count; i++) {
        const FilePath* file = &files.files[i];
        char *first = nullptr, *path = nullptr, *icon = nullptr;
        iniFiles_pathValues(file->path, &first, &path, &icon);
        const Lookup lookup =
            first != nullptr ? known_add(known, identities, first) : Lookup::Missing;
        if (names_endsWith(file->name, INI_ENDING, anyCase)) {
            counts.files++;
            counts.gone += lookup == Lookup::Missing;
            counts.unseen += lookup == Lookup::Unknown;
            if (path != nullptr)
                counts.noIcon += icon == nullptr || usableIcon(identities, icon) == 0;
        }
        free(first);
        free(path);
        free(icon);
    }
    return counts;
}

// The run undo would take back: its task, when its journal was written and
// how many changes it holds; or that undo would stop at a damaged journal.
void addUndoLine(Plan* plan) {
    int32_t count = 0, error = 0;
    JournalFile* files = journal_list(&count, &error);
    if (files == nullptr && error != 0) {
        task_cannotReadJournals(plan, error);
        return;
    }
    int32_t newest = count - 1;
    while (newest >= 0 && files[newest].undone) newest--;
    if (newest < 0) {
        plan_addLine(plan, LineKind::Summary, nullptr, "%s", "Undo would take back: nothing");
        journal_freeList(files, count);
        return;
    }
    const char* name = files[newest].name;
    char* device = journal_devicePath(name);
    const char* damage = nullptr;
    Journal* journal = journal_open(name, &damage, &error);
    if (journal == nullptr) {
        char* shown = card_shownPath(device);
        plan_addLine(plan, LineKind::Summary, nullptr, "Undo would stop at %s: %s", shown,
                     damage != nullptr ? damage : strerror(error));
        free(shown);
    } else {
        const Task* run = task_named(journal->word);
        plan_addLine(plan, LineKind::Summary, nullptr, "Undo would take back: %s",
                     run != nullptr ? run->label : journal->word);
        struct stat status;
        char when[32] = "an unknown time";
        struct tm local;
        char* onPc = card_onPc(device);
        if (stat(onPc, &status) == 0 && localtime_r(&status.st_mtime, &local) != nullptr)
            strftime(when, sizeof when, "%Y-%m-%d %H:%M", &local);
        free(onPc);
        plan_addLine(plan, LineKind::Summary, nullptr, "  (run of %s, %d changes)", when,
                     journal->count);
        journal_free(journal);
    }
    free(device);
    journal_freeList(files, count);
}

}  // namespace

Plan* task_planStatus(const Task* task, const Location*, const Report* report) {
    Plan* plan = task_newPlan(task);
    report_line(report, LineKind::Progress, "%s", "Reading the card");
    Identities identities = identity_make();
    plan->gameFolder = task_gameFolder(report, &identities);
    if (plan->gameFolder == nullptr) {
        identity_free(&identities);
        return plan;
    }
    IniListing files;
    if (!iniFiles_list(plan->gameFolder, 1, &files)) {
        task_cannotRead(report, errno);
        identity_free(&identities);
        return plan;
    }
    KnownTargets known = known_make();
    const int32_t anyCase = identity_ignoresCase(&identities, plan->gameFolder);
    const IniCounts ini = countIniFiles(files, &identities, &known, anyCase);
    iniFiles_freeIniListing(&files);
    ProgramCounts programs = {&known, 0, 0};
    walk_programs(&identities, plan->gameFolder, report, countProgram, &programs);
    plan_addLine(plan, LineKind::Summary, nullptr, "Programs in the game folder: %d",
                 programs.found);
    plan_addLine(plan, LineKind::Summary, nullptr, "Programs without an INI file: %d",
                 programs.unknown);
    plan_addLine(plan, LineKind::Summary, nullptr, "INI files: %d", ini.files);
    plan_addLine(plan, LineKind::Summary, nullptr, "INI files whose program is gone: %d", ini.gone);
    plan_addLine(plan, LineKind::Summary, nullptr, "INI files without a usable icon: %d",
                 ini.noIcon);
    if (ini.unseen > 0)
        plan_addLine(plan, LineKind::Summary, nullptr, "INI files whose program can't be seen: %d",
                     ini.unseen);
    addUndoLine(plan);
    known_free(&known);
    identity_free(&identities);
    return plan;
}
