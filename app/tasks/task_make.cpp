// Make INI files: the known targets (the identities of the programs the
// game folder's INI files point to), the walk over the chosen location, and
// a new INI file under the first free name for every program that is not
// known. A dry run decides every name and every failure it can foresee as
// the real run would, so both report the same lines. Owns the known
// targets, the identities cache and, in a dry run, the names it would have
// taken.
#include <fcntl.h>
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

// The identities of the programs that existing INI files point to (first
// usable path line), and how many INI files pointed at one.
struct KnownTargets {
    ByteSet identities;
    int32_t good;
};

KnownTargets readKnownTargets(Identities* identities, const char* gameFolder) {
    KnownTargets known = {byteSet_make(), 0};
    List* files = iniFiles_list(gameFolder);
    while (z_list_iterate(files)) {
        const char* file = static_cast<FilePath*>(files->current->content)->path;
        char* value = iniFiles_firstValue(file, "path");
        if (value == nullptr) continue;
        char* target = card_valueOnPc(value);
        char* identity = target != nullptr ? identity_of(identities, target) : nullptr;
        if (identity != nullptr) {
            byteSet_add(&known.identities, identity, strlen(identity));
            known.good++;
        }
        free(identity);
        free(target);
        free(value);
    }
    iniFiles_freeListing(files);
    return known;
}

// What the walk's visits share: the task's settings, the folders it works
// in, the known targets, and what the dry run needs to decide as the real
// run would.
struct MakeRun {
    const Location* location;
    int32_t dryRun;
    const Report* report;
    const char* gameFolder;  // on this machine
    const char* root;  // the location's folder on this machine
    Identities identities;
    KnownTargets known;
    long longestName;
    int32_t gameWritable;  // a new file can be made in the game folder
    char* gameIdentity;
    uint64_t gameDevice;
    ByteSet dryTaken;  // identities of the names a dry run would have written
};

// The INI file name for a program: base name, suffix (empty or "-k" for the
// k-th retry), ".ini".
char* iniFileName(const char* baseName, int32_t retry) {
    char suffix[16] = "";
    if (retry > 0) snprintf(suffix, sizeof suffix, "-%d", retry);
    return z_str_merge(3, baseName, suffix, ".ini");
}

// The identity a name would have in the game folder.
char* identityInGame(MakeRun* run, const char* name) {
    return identity_ofEntry(&run->identities, run->gameFolder, run->gameIdentity, run->gameDevice,
                            name);
}

// In a dry run, 1 when the game folder holds an entry of that name in any
// form (a link to nothing too), or the dry run would have written one. A
// real run asks nothing here: creating the file learns the same, since the
// creation never replaces an entry of any kind (createIni).
int32_t nameTaken(MakeRun* run, const char* name) {
    if (!run->dryRun) return 0;
    char* file = z_str_merge(3, run->gameFolder, "/", name);
    struct stat status;
    int32_t taken = lstat(file, &status) == 0;
    free(file);
    if (!taken) {
        char* identity = identityInGame(run, name);
        taken = byteSet_has(&run->dryTaken, identity, strlen(identity));
        free(identity);
    }
    return taken;
}

// The first name of the series that is not taken, from `retry` on.
char* freeName(MakeRun* run, const char* baseName, int32_t* retry) {
    for (;; (*retry)++) {
        char* name = iniFileName(baseName, *retry);
        if (!nameTaken(run, name)) return name;
        free(name);
    }
}

// Writes the four lines into a file created for them; 0 when any step fails.
int32_t fillIni(int fd, const MakeRun* run, const char* baseName, const char* relative) {
    FILE* out = fdopen(fd, "w");
    if (out == nullptr) {
        close(fd);
        return 0;
    }
    const int32_t written = ini_writeLines(out, run->location, baseName, relative);
    return (fclose(out) == 0) && written;
}

// Creates the file under the name, never replacing one: 1 written, 0
// failed, -1 the name was taken since it was found free.
int32_t createIni(const MakeRun* run, const char* name, const char* baseName,
                  const char* relative) {
    char* file = z_str_merge(3, run->gameFolder, "/", name);
    report_slowStep(run->report);
    const int fd = open(file, O_WRONLY | O_CREAT | O_EXCL, 0666);
    int32_t result = 0;
    if (fd < 0) {
        result = errno == EEXIST ? -1 : 0;
    } else {
        result = fillIni(fd, run, baseName, relative);
        // A file left half-written (a full card) is this run's own: remove it.
        if (!result) unlink(file);
    }
    free(file);
    return result;
}

// Gives the program an INI file under the first free name (or, in a dry
// run, decides that name and whether it could be written). Reports the
// outcome; 1 when it counts.
int32_t writeIni(MakeRun* run, const char* baseName, const char* relative) {
    for (int32_t retry = 0;; retry++) {
        char* name = freeName(run, baseName, &retry);
        int32_t written = 0;
        if (ini_nameAllowed(name, run->longestName)) {
            written = run->dryRun ? run->gameWritable : createIni(run, name, baseName, relative);
        }
        if (written >= 0) {
            if (written) {
                report_line(run->report, LineKind::Normal, "Wrote %s/%s", INI_GAME_FOLDER, name);
            } else {
                report_line(run->report, LineKind::Error, "Can't write %s/%s", INI_GAME_FOLDER,
                            name);
            }
        }
        if (written > 0 && run->dryRun) {
            char* identity = identityInGame(run, name);
            byteSet_add(&run->dryTaken, identity, strlen(identity));
            free(identity);
        }
        free(name);
        if (written >= 0) return written;
    }
}

// One program met by the walk. Returns 1 when it was (or, in a dry run,
// would be) given an INI file.
int32_t handleProgram(void* context, const char* name, const char* path, const char* identity) {
    auto* run = static_cast<MakeRun*>(context);
    if (identity != nullptr && byteSet_has(&run->known.identities, identity, strlen(identity)))
        return 0;
    char* baseName = z_str_extractName(name);
    const size_t pathLength = strlen(path);
    char* relative = z_str_sub(path, static_cast<int32_t>(strlen(run->root)),
                               static_cast<int32_t>(pathLength - 4));
    int32_t counted = 0;
    if (!ini_fitsInValue(baseName) || !ini_fitsInValue(relative)) {
        char* shown = iniFileName(baseName, 0);
        report_line(run->report, LineKind::Error, "Can't write %s/%s", INI_GAME_FOLDER, shown);
        free(shown);
    } else {
        counted = writeIni(run, baseName, relative);
    }
    free(relative);
    free(baseName);
    return counted;
}

// Walks the location when its folder can be seen and exists.
int32_t walkLocation(MakeRun* run) {
    // Only the internal memory can be unseen here: the game folder, on the
    // SD card, was found already.
    char* root =
        task_folder(run->report, run->location->root, "search /mnt/nand: --nand not given");
    if (root == nullptr) return 0;
    run->root = root;
    const int32_t written = walk_programs(&run->identities, root, run->report, handleProgram, run);
    free(root);
    return written;
}

}  // namespace

int32_t task_make(const Location* location, int32_t dryRun, const Report* report) {
    report_line(report, LineKind::Progress, "%s", "Reading current INI files");
    char* gameFolder = task_folder(report, INI_GAME_FOLDER, "find /mnt/sd/game: --sd not given");
    int32_t written = 0;
    if (gameFolder != nullptr) {
        MakeRun run{};
        run.location = location;
        run.dryRun = dryRun;
        run.report = report;
        run.gameFolder = gameFolder;
        run.identities = identities_make();
        run.known = readKnownTargets(&run.identities, gameFolder);
        report_line(report, LineKind::Progress, "Found %d good INI files", run.known.good);
        const long longest = pathconf(gameFolder, _PC_NAME_MAX);
        run.longestName = longest > 0 && longest < kLongestName ? longest : kLongestName;
        run.gameWritable = access(gameFolder, W_OK) == 0;
        run.gameIdentity = identity_of(&run.identities, gameFolder);
        struct stat status;
        run.gameDevice = stat(gameFolder, &status) == 0 ? status.st_dev : 0;
        run.dryTaken = byteSet_make();
        written = walkLocation(&run);
        if (!dryRun && written > 0) task_sync(report, gameFolder);
        byteSet_free(&run.dryTaken);
        free(run.gameIdentity);
        byteSet_free(&run.known.identities);
        identities_free(&run.identities);
        free(gameFolder);
    }
    task_finish(report, "Wrote %d INI files", written);
    return written;
}
