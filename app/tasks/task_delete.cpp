// Delete unused INI files: every INI file of the game folder whose first
// usable path line is missing or names no existing file is deleted. An INI
// file whose program lies where this machine cannot see is kept. A dry run
// foresees the failures the real run would meet.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "card.h"
#include "ini_files.h"
#include "task_steps.h"
#include "tasks.h"
#include "zel_pack_file.h"

namespace {

enum class Use { kUnused, kInUse, kUnseen };

// Whether an INI file is in use (its first usable path line names a file),
// unused, or cannot be checked; `unseen` receives the place not seen.
Use useOf(const char* file, char** unseen) {
    char* value = iniFiles_firstValue(file, "path");
    if (value == nullptr) return Use::kUnused;
    char* program = card_valueOnPc(value);
    Use use = Use::kUnseen;
    if (program == nullptr)
        *unseen = card_valueDevicePath(value);
    else
        use = z_file_exists(program) ? Use::kInUse : Use::kUnused;
    free(program);
    free(value);
    return use;
}

// 1 when the real run could delete the entry: it exists, is no folder, and
// its folder may be written.
int32_t deletable(const IniRun* run, const char* file) {
    struct stat status;
    return lstat(file, &status) == 0 && !S_ISDIR(status.st_mode) &&
           access(run->gameFolder, W_OK) == 0;
}

// Deletes one INI file that names no existing program; 1 when counted.
int32_t deleteIfUnused(const IniRun* run, const FilePath* file) {
    char* unseen = nullptr;
    const Use use = useOf(file->path, &unseen);
    if (use == Use::kUnseen) {
        report_line(run->report, LineKind::Normal, "Kept %s: can't see %s", file->name, unseen);
        free(unseen);
        return 0;
    }
    if (use == Use::kInUse) return 0;
    report_slowStep(run->report);
    // unlink, not remove: a directory that happens to end in ".ini" is no
    // launcher file and is never taken away.
    const int32_t counted = run->dryRun ? deletable(run, file->path) : unlink(file->path) == 0;
    if (counted)
        report_line(run->report, LineKind::Normal, "Deleted %s", file->name);
    else
        report_line(run->report, LineKind::Error, "Can't delete %s", file->name);
    return counted;
}

}  // namespace

int32_t task_delete(int32_t dryRun, const Report* report) {
    return task_overIniFiles(deleteIfUnused, dryRun, report, "Deleted %d useless INI files");
}
