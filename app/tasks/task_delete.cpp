// Delete unused INI files: every INI file of the game folder whose first
// usable path line is missing or names no existing file is deleted.
#include <unistd.h>

#include <cstdlib>

#include "card.h"
#include "ini_files.h"
#include "task_steps.h"
#include "tasks.h"
#include "zel_pack_file.h"

namespace {

// An INI file is in use while its first usable path line names a file.
int32_t inUse(const char* file) {
    char* value = iniFiles_firstValue(file, "path");
    if (value == nullptr) return 0;
    char* program = card_valuePath(value);
    const int32_t exists = z_file_exists(program);
    free(program);
    free(value);
    return exists;
}

// Deletes one INI file that names no existing program; 1 when counted.
int32_t deleteIfUnused(const FilePath* file, int32_t dryRun, const Report* report) {
    if (inUse(file->path)) return 0;
    // unlink, not remove: a directory that happens to end in ".ini" is no
    // launcher file and is never taken away.
    const int32_t counted = dryRun || unlink(file->path) == 0;
    if (counted)
        report_line(report, LineKind::Normal, "Deleted %s", file->name);
    else
        report_line(report, LineKind::Error, "Can't delete %s", file->name);
    return counted;
}

}  // namespace

int32_t task_delete(int32_t dryRun, const Report* report) {
    return task_overIniFiles(deleteIfUnused, dryRun, report, "Deleted %d useless INI files");
}
