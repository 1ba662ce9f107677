// Make INI files: the known targets (the programs that existing INI files
// point to, by identity and by device and inode, so that a program reached
// through a bind mount or a second name is still known), the walk over the
// chosen location, and a new INI file under the first free name for every
// program that is not known. Names are decided in the plan, as the game
// folder holds them and as the plan itself takes them (in the game
// folder's letters where its file system ignores case). Owns the known
// targets, the identities cache and the names taken.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "byte_set.h"
#include "card.h"
#include "identity.h"
#include "ini_files.h"
#include "task_steps.h"
#include "tasks.h"
#include "walk.h"
#include "zel_pack_file.h"
#include "zel_pack_str.h"

namespace {

// The longest name the tool gives a file: what FAT allows, and less where
// the card's file system says so.
constexpr long kLongestName = 255;

// The programs that existing INI files point to (first usable path line):
// their identities, their device and inode numbers, and how many INI files
// pointed at one.
struct KnownTargets {
    ByteSet identities;
    ByteSet files;
    int32_t good;
};

// The device and inode numbers of the file at a place with no link in it.
int32_t fileId(const char* place, uint64_t id[2]) {
    struct stat status;
    if (place == nullptr || stat(place, &status) != 0) return 0;
    id[0] = static_cast<uint64_t>(status.st_dev);
    id[1] = static_cast<uint64_t>(status.st_ino);
    return 1;
}

// The known targets of the game folder's INI files; `read` is 0 (with the
// errno in `error`) when the folder could not be listed: no program can be
// told known then.
KnownTargets readKnownTargets(Identities* identities, const char* gameFolder, int32_t anyCase,
                              int32_t* read, int32_t* error) {
    KnownTargets known = {byteSet_make(), byteSet_make(), 0};
    List* files = iniFiles_list(gameFolder, anyCase);
    *read = files != nullptr;
    if (files == nullptr) {
        *error = errno;
        return known;
    }
    while (z_list_iterate(files)) {
        const char* file = static_cast<FilePath*>(files->current->content)->path;
        char* value = iniFiles_firstValue(file, "path", nullptr);
        if (value == nullptr) continue;
        char* target = card_valueOnPc(value);
        Resolved resolved = target != nullptr ? identity_resolve(identities, target) : Resolved{};
        if (resolved.identity != nullptr) {
            byteSet_add(&known.identities, resolved.identity, strlen(resolved.identity));
            uint64_t id[2];
            if (fileId(resolved.place, id)) byteSet_add(&known.files, id, sizeof id);
            known.good++;
        }
        identity_freeResolved(&resolved);
        free(target);
        free(value);
    }
    iniFiles_freeListing(files);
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
// to nothing too), or the plan writes one: the file is created without
// replacing any entry.
int32_t nameTaken(MakeRun* run, const char* name) {
    char* file = plan_entryPath(run->plan, name);
    struct stat status;
    int32_t taken = lstat(file, &status) == 0;
    free(file);
    if (!taken) {
        char* identity = identityInGame(run, name);
        taken = byteSet_has(&run->taken, identity, strlen(identity));
        free(identity);
    }
    return taken;
}

// The first name of the series that is not taken.
char* freeName(MakeRun* run, const char* baseName) {
    for (int32_t retry = 0;; retry++) {
        char* name = iniFileName(baseName, retry);
        if (!nameTaken(run, name)) return name;
        free(name);
    }
}

// Plans the program's INI file under the first free name. A name is taken
// for the programs after it unless its file is foreseen to fail whatever
// the card's room (a read-only card, a folder that may not be written).
int32_t planIni(MakeRun* run, const char* baseName, const char* relative) {
    char* name = freeName(run, baseName);
    if (!ini_nameAllowed(name, run->longestName)) {
        plan_addLine(run->plan, LineKind::Error, "a FAT card cannot hold that name",
                     "Can't write %s/%s", CARD_GAME, name);
        free(name);
        return 0;
    }
    PlanStep* step = plan_addStep(run->plan, StepKind::Create);
    step->name = name;
    step->bytes = ini_fileBytes(run->location, baseName, relative);
    step->length = strlen(step->bytes);
    step->done = z_str_merge(4, "Wrote ", CARD_GAME, "/", name);
    step->failed = z_str_merge(4, "Can't write ", CARD_GAME, "/", name);
    step->need = foresight_create(&run->plan->space, step->length);
    if (step->need.error != 0) return 0;
    char* identity = identityInGame(run, name);
    byteSet_add(&run->taken, identity, strlen(identity));
    free(identity);
    return 1;
}

// 1 when an INI file points at the program, by its identity or by its file.
int32_t known(const MakeRun* run, const Program* program) {
    if (program->identity != nullptr &&
        byteSet_has(&run->known.identities, program->identity, strlen(program->identity)))
        return 1;
    uint64_t id[2];
    return fileId(program->place, id) && byteSet_has(&run->known.files, id, sizeof id);
}

// One program met by the walk. Returns 1 when it is given an INI file.
int32_t handleProgram(void* context, const Program* program) {
    auto* run = static_cast<MakeRun*>(context);
    if (known(run, program)) return 0;
    char* baseName = z_str_extractName(program->name);
    const size_t pathLength = strlen(program->path);
    char* relative = z_str_sub(program->path, static_cast<int32_t>(strlen(run->root)),
                               static_cast<int32_t>(pathLength - 4));
    int32_t counted = 0;
    if (!ini_fitsInValue(baseName) || !ini_fitsInValue(relative)) {
        char* shown = iniFileName(baseName, 0);
        plan_addLine(run->plan, LineKind::Error, "the name cannot stand in an INI file",
                     "Can't write %s/%s", CARD_GAME, shown);
        free(shown);
    } else {
        counted = planIni(run, baseName, relative);
    }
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
    Plan* plan = plan_make(task->word, task->summary);
    report_line(report, LineKind::Progress, "%s", "Reading current INI files");
    MakeRun run{};
    run.identities = identities_make();
    plan->gameFolder = task_gameFolder(report, &run.identities);
    if (plan->gameFolder == nullptr) {
        identities_free(&run.identities);
        return plan;
    }
    run.plan = plan;
    run.location = location;
    run.report = report;
    const int32_t anyCase = identities_ignoresCase(&run.identities, plan->gameFolder);
    int32_t read = 0, error = 0;
    run.known = readKnownTargets(&run.identities, plan->gameFolder, anyCase, &read, &error);
    // A game folder that cannot be read would make every program look new:
    // nothing is written then.
    if (!read) {
        report_failure(report, report_cause(error), "Can't read %s", CARD_GAME);
        byteSet_free(&run.known.identities);
        byteSet_free(&run.known.files);
        identities_free(&run.identities);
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
    plan->space = foresight_space(plan->gameFolder);
    walkLocation(&run);
    byteSet_free(&run.taken);
    free(run.gameIdentity);
    byteSet_free(&run.known.identities);
    byteSet_free(&run.known.files);
    identities_free(&run.identities);
    return plan;
}
