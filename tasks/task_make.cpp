// Make INI files: the known targets (known.h), the walk over the chosen
// location, and a new INI file under the first free name for every program
// that is not known. Names are decided in the plan, as the game folder
// holds them and as the plan itself takes them (in the game folder's
// letters where its file system ignores case). A new file names the icon
// Find missing icons would pick when that image is there, and a name line
// that no other file of the plan has: the menu shows only names. Owns the
// known targets, the identities cache and the names taken.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "byte_set.h"
#include "card.h"
#include "icon_pick.h"
#include "identity.h"
#include "ini_files.h"
#include "known.h"
#include "task_steps.h"
#include "tasks.h"
#include "walk.h"
#include "zel_pack_file.h"
#include "zel_pack_str.h"

namespace {

// The longest name the tool gives a file: what FAT allows, and less where
// the card's file system says so.
constexpr long kLongestName = 255;

// The known targets of the game folder's INI files; `read` is 0 (with the
// errno in `error`) when the folder could not be listed: no program can be
// told known then. The INI files are taken in any letters (FCEU.INI), as
// the device takes them, so that a copy of a card on a file system that
// tells case apart gets no second INI file for a program the device knows.
KnownTargets readKnownTargets(Identities* identities, const char* gameFolder, int32_t* read,
                              int32_t* error) {
    KnownTargets known = known_make();
    IniListing files;
    *read = iniFiles_list(gameFolder, 1, &files);
    if (!*read) {
        *error = errno;
        return known;
    }
    for (int32_t i = 0; i < files.count; i++) {
        char* value = iniFiles_firstValue(files.files[i].path, "path", nullptr);
        if (value != nullptr) known_add(&known, identities, value);
        free(value);
    }
    iniFiles_freeIniListing(&files);
    return known;
}

// What the walk's visits share: the plan, the folders it works in, the
// known targets and the names the plan has taken.
struct MakeRun {
    Plan* plan;
    const Location* location;
    const Report* report;
    const char* root;  // the location's folder on this machine
    Identities identities;
    KnownTargets known;
    long longestName;
    char* gameIdentity;
    uint64_t gameDevice;
    ByteSet taken;  // identities of the names the plan writes
    ByteSet names;  // the name lines the plan writes
};

// The INI file name for a program: base name, suffix (empty or "-k" for the
// k-th retry), ".ini".
char* iniFileName(const char* baseName, int32_t retry) {
    char suffix[16] = "";
    if (retry > 0) snprintf(suffix, sizeof suffix, "-%d", retry);
    return z_str_merge(3, baseName, suffix, INI_ENDING);
}

// The identity a name would have in the game folder.
char* identityInGame(MakeRun* run, const char* name) {
    return identity_ofEntry(&run->identities, run->plan->gameFolder, run->gameIdentity,
                            run->gameDevice, name);
}

// 1 when the game folder holds an entry of that name in any form (a link
// to nothing too). The path is written on the stack where it fits: every
// program asks this at least once.
int32_t entryThere(const MakeRun* run, const char* name) {
    struct stat status;
    char path[PATH_MAX];
    const size_t folder = strlen(run->plan->gameFolder), length = strlen(name);
    if (folder + 1 + length < sizeof path) {
        memcpy(path, run->plan->gameFolder, folder);
        path[folder] = '/';
        memcpy(path + folder + 1, name, length + 1);
        return lstat(path, &status) == 0;
    }
    char* file = plan_entryPath(run->plan, name);
    const int32_t there = lstat(file, &status) == 0;
    free(file);
    return there;
}

// 1 when the game folder holds an entry of that name, or the plan writes
// one: the file is created without replacing any entry. A free name's
// identity goes to `*identity` (a new string), for the plan to take.
int32_t nameTaken(MakeRun* run, const char* name, char** identity) {
    if (entryThere(run, name)) return 1;
    char* own = identityInGame(run, name);
    if (byteSet_has(&run->taken, own, strlen(own))) {
        free(own);
        return 1;
    }
    *identity = own;
    return 0;
}

// The first name of the series that is not taken; `retry` receives its
// place in the series (0 for the base name itself), `identity` the name's
// identity in the game folder.
char* freeName(MakeRun* run, const char* baseName, int32_t* retry, char** identity) {
    for (*retry = 0;; ++*retry) {
        char* name = iniFileName(baseName, *retry);
        if (!nameTaken(run, name, identity)) return name;
        free(name);
    }
}

int32_t sameLetters(const char* a, size_t length, const char* b) {
    return strlen(b) == length && strncasecmp(a, b, length) == 0;
}

// The nearest folder of a device path whose name is not `baseName` (in any
// letters: a program in a folder of its own name is told apart by the
// folder above), or null.
char* tellingFolder(const char* devicePath, const char* baseName) {
    const char* end = strrchr(devicePath, '/');
    while (end != nullptr && end > devicePath) {
        const char* start = end - 1;
        while (start > devicePath && *start != '/') start--;
        const size_t length = static_cast<size_t>(end - start - 1);
        if (length > 0 && !sameLetters(start + 1, length, baseName))
            return z_str_sub(start + 1, 0, static_cast<int32_t>(length));
        end = start;
    }
    return nullptr;
}

int32_t nameWritten(const MakeRun* run, const char* name) {
    return byteSet_has(&run->names, name, strlen(name));
}

// The name the menu shows for the program: its base name, unless another
// INI file holds that name's file or this plan writes that name already;
// then, to tell them apart, the base name and the nearest telling folder
// ("drift (apps)"), or, failing that, the INI file's own name without its
// ending ("drift-1"). A new string.
char* menuName(const MakeRun* run, const char* baseName, const char* devicePath,
               const char* fileName, int32_t retry) {
    if (retry == 0 && !nameWritten(run, baseName)) return z_str_dup(baseName);
    char* folder = tellingFolder(devicePath, baseName);
    char* name = folder != nullptr ? z_str_merge(4, baseName, " (", folder, ")") : nullptr;
    free(folder);
    if (name == nullptr || !ini_fitsInValue(name) || nameWritten(run, name)) {
        free(name);
        name = z_str_sub(fileName, 0, static_cast<int32_t>(strlen(fileName) - strlen(INI_ENDING)));
    }
    return name;
}

// The icon a new INI file names, relative to the location's root without
// its ending: the image of the program's own name, even before it is
// there (an image added later is then found), unless the folder holds the
// one Find missing icons would pick instead (icon_pick.h). `base` is the
// program's base name. A new string.
char* iconOf(MakeRun* run, const Program* program, const char* base, const char* relative) {
    const char* slash = strrchr(program->path, '/');
    char* folder = z_str_sub(program->path, 0, static_cast<int32_t>(slash - program->path));
    char* image = icon_pick(&run->identities, run->report, folder, program->name);
    free(folder);
    const size_t baseLength = strlen(base);
    char* icon = nullptr;
    if (image == nullptr ||
        (strncmp(image, base, baseLength) == 0 && strcmp(image + baseLength, PNG_ENDING) == 0)) {
        icon = z_str_dup(relative);
    } else {
        const int32_t folderLength = static_cast<int32_t>(strrchr(relative, '/') - relative);
        char* relativeFolder = z_str_sub(relative, 0, folderLength);
        char* stem = z_str_sub(image, 0, static_cast<int32_t>(strlen(image) - strlen(PNG_ENDING)));
        icon = z_str_merge(3, relativeFolder, "/", stem);
        free(stem);
        free(relativeFolder);
    }
    free(image);
    return icon;
}

// A failure line of a file the plan cannot write.
void cannotWrite(MakeRun* run, const char* name, const char* cause) {
    char* shown = card_shownInGame(name);
    plan_addLine(run->plan, LineKind::Error, cause, "Can't write %s", shown);
    free(shown);
}

// Plans the program's INI file under the first free name. A name is taken
// for the programs after it unless its file is foreseen to fail whatever
// the card's room (a read-only card, a folder that may not be written).
int32_t planIni(MakeRun* run, const Program* program, const char* baseName, const char* relative,
                const char* devicePath) {
    int32_t retry = 0;
    // The icon first: its choice may list the program's folder, whose
    // blocks come and go before the name's identity is held, so that the
    // heap of a small card stays within its first growth.
    char* icon = iconOf(run, program, baseName, relative);
    char* identity = nullptr;
    char* name = freeName(run, baseName, &retry, &identity);
    if (!ini_nameAllowed(name, run->longestName) || !ini_fitsInValue(icon)) {
        cannotWrite(run, name,
                    ini_fitsInValue(icon) ? "a FAT card cannot hold that name"
                                          : "the image's name cannot stand in an INI file");
        free(identity);
        free(icon);
        free(name);
        return 0;
    }
    char* shown = card_shownInGame(name);
    char* menu = menuName(run, baseName, devicePath, name, retry);
    PlanStep* step = plan_addStep(run->plan, StepKind::Create);
    step->name = name;
    step->bytes = ini_fileBytes(run->location, menu, relative, icon);
    step->length = strlen(step->bytes);
    char* shownProgram = card_shownPath(devicePath);
    plan_setTexts(step, {{{"Wrote ", shown}},
                         {{"Would write ", shown}},
                         {{"for ", shownProgram}},
                         {{"Can't write ", shown}}});
    free(shownProgram);
    free(shown);
    free(icon);
    step->need = foresight_create(&run->plan->space, step->length);
    if (step->need.error != 0) {
        free(identity);
        free(menu);
        return 0;
    }
    byteSet_add(&run->names, menu, strlen(menu));
    free(menu);
    byteSet_add(&run->taken, identity, strlen(identity));
    free(identity);
    return 1;
}

// One program met by the walk. Returns 1 when it is given an INI file.
int32_t handleProgram(void* context, const Program* program) {
    auto* run = static_cast<MakeRun*>(context);
    if (known_has(&run->known, program)) return 0;
    char* baseName = z_str_extractName(program->name);
    const char* below = program->path + strlen(run->root);
    char* relative = z_str_sub(below, 0, static_cast<int32_t>(strlen(below) - 4));
    char* devicePath = z_str_merge(2, run->location->root, below);
    int32_t counted = 0;
    if (!ini_fitsInValue(baseName) || !ini_fitsInValue(relative)) {
        char* name = iniFileName(baseName, 0);
        cannotWrite(run, name, "the name cannot stand in an INI file");
        free(name);
    } else {
        counted = planIni(run, program, baseName, relative, devicePath);
    }
    free(devicePath);
    free(relative);
    free(baseName);
    return counted;
}

// Walks the location when its folder can be seen and exists.
void walkLocation(MakeRun* run) {
    char* root = task_folder(run->report, run->location->root, "search");
    if (root == nullptr) return;
    run->root = root;
    walk_programs(&run->identities, root, run->report, handleProgram, run);
    free(root);
}

}  // namespace

Plan* task_planMake(const Task* task, const Location* location, const Report* report) {
    Plan* plan = task_newPlan(task);
    report_line(report, LineKind::Progress, "%s", "Reading current INI files");
    MakeRun run{};
    run.identities = identity_make();
    plan->gameFolder = task_gameFolder(report, &run.identities);
    if (plan->gameFolder == nullptr) {
        identity_free(&run.identities);
        return plan;
    }
    run.plan = plan;
    run.location = location;
    run.report = report;
    int32_t read = 0, error = 0;
    run.known = readKnownTargets(&run.identities, plan->gameFolder, &read, &error);
    // A game folder that cannot be read would make every program look new:
    // nothing is written then.
    if (!read) {
        task_cannotRead(report, error);
        known_free(&run.known);
        identity_free(&run.identities);
        return plan;
    }
    report_line(report, LineKind::Progress, "Found %d good INI files", run.known.good);
    const long longest = pathconf(plan->gameFolder, _PC_NAME_MAX);
    run.longestName = longest > 0 && longest < kLongestName ? longest : kLongestName;
    run.gameIdentity = identity_of(&run.identities, plan->gameFolder);
    if (run.gameIdentity == nullptr) run.gameIdentity = z_str_dup(plan->gameFolder);
    struct stat status;
    run.gameDevice = stat(plan->gameFolder, &status) == 0 ? status.st_dev : 0;
    run.taken = byteSet_make();
    run.names = byteSet_make();
    plan->space = foresight_space(plan->gameFolder);
    walkLocation(&run);
    byteSet_free(&run.names);
    byteSet_free(&run.taken);
    free(run.gameIdentity);
    known_free(&run.known);
    identity_free(&run.identities);
    return plan;
}
