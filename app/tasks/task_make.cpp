// Make INI files: the known targets (the canonical paths of the programs
// the game folder's INI files point to), the walk over the chosen location,
// and a new INI file under the first free name for every program that is
// not known. Owns the known targets while the task runs.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "byte_set.h"
#include "card.h"
#include "ini_files.h"
#include "task_steps.h"
#include "tasks.h"
#include "walk.h"
#include "zel_pack_file.h"
#include "zel_pack_str.h"

namespace {

// The canonical paths of the programs that existing INI files point to
// (first usable path line), and how many INI files resolved.
struct KnownTargets {
    ByteSet paths;
    int32_t good;
};

KnownTargets readKnownTargets() {
    KnownTargets known = {byteSet_make(), 0};
    List* files = iniFiles_list();
    char pathBuffer[PATH_MAX];
    while (z_list_iterate(files)) {
        const char* file = static_cast<FilePath*>(files->current->content)->path;
        char* value = iniFiles_firstValue(file, "path");
        if (value == nullptr) continue;
        char* target = card_valuePath(value);
        if (realpath(target, pathBuffer) != nullptr) {
            byteSet_add(&known.paths, pathBuffer, strlen(pathBuffer));
            known.good++;
        }
        free(target);
        free(value);
    }
    iniFiles_freeListing(files);
    return known;
}

// What the walk's visits share: the task's settings and the known targets.
struct MakeRun {
    const Location* location;
    int32_t dryRun;
    const Report* report;
    KnownTargets known;
};

// The INI file name for a program: game folder, base name, suffix (empty
// or "-k" for the k-th retry), ".ini". A device path.
char* iniName(const char* baseName, int32_t retry) {
    char suffix[16] = "";
    if (retry > 0) snprintf(suffix, sizeof suffix, "-%d", retry);
    return z_str_merge(5, INI_GAME_FOLDER, "/", baseName, suffix, ".ini");
}

// The first name of the series that no file holds yet, from `retry` on.
char* freeIniName(const char* baseName, int32_t* retry) {
    for (;; (*retry)++) {
        char* name = iniName(baseName, *retry);
        char* file = card_path(name);
        const int32_t taken = z_file_exists(file);
        free(file);
        if (!taken) return name;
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

// Creates a new INI file for the program under the first free name, never
// replacing a file: a name taken since it was found free moves on to the
// next name of the series. Reports the outcome; 1 when it was written.
int32_t writeIni(const MakeRun* run, const char* baseName, const char* relative) {
    for (int32_t retry = 0;; retry++) {
        char* name = freeIniName(baseName, &retry);
        char* file = card_path(name);
        const int fd = open(file, O_WRONLY | O_CREAT | O_EXCL, 0666);
        const int32_t taken = fd < 0 && errno == EEXIST;
        const int32_t written = fd >= 0 && fillIni(fd, run, baseName, relative);
        // A file left half-written (a full card) is this run's own: remove it.
        if (fd >= 0 && !written) unlink(file);
        if (!taken) {
            if (written)
                report_line(run->report, LineKind::Normal, "Wrote %s", name);
            else
                report_line(run->report, LineKind::Error, "Can't write %s", name);
        }
        free(file);
        free(name);
        if (!taken) return written;
    }
}

// One program met by the walk: its name and its path under the prefix.
// Returns 1 when it was (or, in a dry run, would be) given an INI file.
int32_t handleProgram(void* context, const char* name, const char* path) {
    const auto* run = static_cast<const MakeRun*>(context);
    const size_t pathLength = strlen(path);
    if (byteSet_has(&run->known.paths, path, pathLength)) return 0;
    char* baseName = z_str_extractName(name);
    const size_t rootLength = strlen(card_root()) + strlen(run->location->root);
    char* relative =
        z_str_sub(path, static_cast<int32_t>(rootLength), static_cast<int32_t>(pathLength - 4));
    int32_t counted = 0;
    if (!ini_fitsInValue(baseName) || !ini_fitsInValue(relative)) {
        char* shown = iniName(baseName, 0);
        report_line(run->report, LineKind::Error, "Can't write %s", shown);
        free(shown);
    } else if (run->dryRun) {
        int32_t retry = 0;
        char* shown = freeIniName(baseName, &retry);
        report_line(run->report, LineKind::Normal, "Wrote %s", shown);
        free(shown);
        counted = 1;
    } else {
        counted = writeIni(run, baseName, relative);
    }
    free(relative);
    free(baseName);
    return counted;
}

}  // namespace

int32_t task_make(const Location* location, int32_t dryRun, const Report* report) {
    report_line(report, LineKind::Progress, "%s", "Reading current INI files");
    MakeRun run = {location, dryRun, report, readKnownTargets()};
    report_line(report, LineKind::Progress, "Found %d good INI files", run.known.good);
    char* root = card_path(location->root);
    const int32_t written = walk_programs(root, handleProgram, &run);
    free(root);
    byteSet_free(&run.known.paths);
    task_finish(report, "Wrote %d INI files", written);
    return written;
}
