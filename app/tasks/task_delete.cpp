// Delete unused INI files: every INI file of the game folder whose first
// usable path line is missing or names no file is deleted. A program is
// there when its entry is there, the same test by which Make INI files
// counts the INI file as good: a program that may not be read, or that
// lies in a folder that may be listed but not entered, still exists. An INI
// file whose program lies where this machine cannot see or may not look is
// kept, and said so. Only regular files and links are deleted (a link
// removes only itself): an entry of another kind is no launcher file, and
// could not be given back by undo. The dry run foresees the failures the
// real run would meet.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "byte_set.h"
#include "card.h"
#include "ini_files.h"
#include "task_steps.h"
#include "tasks.h"
#include "zel_pack_file.h"
#include "zel_pack_str.h"

namespace {

enum class Use { kUnused, kInUse, kUnseen };

// Whether an INI file is in use (its first usable path line names a file
// that is there), unused, or cannot be checked; `unseen` receives the
// device path that could not be looked at.
Use useOf(Identities* identities, const char* file, char** unseen) {
    char* value = iniFiles_firstValue(file, "path", nullptr);
    if (value == nullptr) return Use::kUnused;
    char* program = card_valueOnPc(value);
    Use use = Use::kUnseen;
    if (program != nullptr) {
        Resolved resolved = identity_resolve(identities, program);
        use = resolved.lookup == Lookup::Found     ? Use::kInUse
              : resolved.lookup == Lookup::Missing ? Use::kUnused
                                                   : Use::kUnseen;
        identity_freeResolved(&resolved);
    }
    if (use == Use::kUnseen) *unseen = card_valueDevicePath(value);
    free(program);
    free(value);
    return use;
}

// The deletion of one entry, with what the real run checks before it: a
// link's target, or a file's contents as read now.
void planDeletion(IniRun* run, const FilePath* file, const struct stat& status) {
    if (S_ISDIR(status.st_mode)) {
        plan_addFailure(run->plan, EISDIR, "Can't delete %s", file->name);
        return;
    }
    if (!S_ISLNK(status.st_mode) && !S_ISREG(status.st_mode)) {
        plan_addLine(run->plan, LineKind::Normal, nullptr, "Kept %s: not a regular file",
                     file->name);
        return;
    }
    char target[PATH_MAX];
    char* bytes = nullptr;
    size_t length = 0;
    Contents contents = {0, BYTE_HASH_START, '\n'};
    if (S_ISLNK(status.st_mode)) {
        const ssize_t got = readlink(file->path, target, sizeof target);
        if (got < 0) {
            plan_addFailure(run->plan, errno, "Can't delete %s", file->name);
            return;
        }
        bytes = z_str_sub(target, 0, static_cast<int32_t>(got));
        length = static_cast<size_t>(got);
        contents.hash = byteSet_hashMore(BYTE_HASH_START, bytes, length);
    } else if (const int32_t error = iniFiles_hashOf(file->path, &contents)) {
        plan_addFailure(run->plan, error, "Can't delete %s", file->name);
        return;
    }
    // A file is known by its size and hash: the journal streams its bytes
    // from the file before it goes, and the deletion checks the file is
    // still as they say. A link's target is kept.
    PlanStep* step = plan_addStep(run->plan, StepKind::Delete);
    step->name = z_str_dup(file->name);
    step->done = z_str_merge(2, "Deleted ", file->name);
    step->failed = z_str_merge(2, "Can't delete ", file->name);
    step->link = S_ISLNK(status.st_mode);
    step->bytes = bytes;
    step->length = length;
    step->size = step->link ? static_cast<int64_t>(length) : contents.size;
    step->hash = contents.hash;
    step->need.error = foresight_delete(&run->plan->space, &status);
}

// Plans the deletion of one INI file that names no existing program.
void deleteIfUnused(IniRun* run, const FilePath* file) {
    struct stat status;
    if (lstat(file->path, &status) != 0) {
        // Gone since the listing: there is nothing to delete.
        plan_addFailure(run->plan, errno, "Can't delete %s", file->name);
        return;
    }
    char* unseen = nullptr;
    const Use use = useOf(run->identities, file->path, &unseen);
    if (use == Use::kUnseen) {
        plan_addLine(run->plan, LineKind::Normal, nullptr, "Kept %s: can't see %s", file->name,
                     unseen);
        free(unseen);
        return;
    }
    if (use == Use::kUnused) planDeletion(run, file, status);
}

}  // namespace

Plan* task_planDelete(const Task* task, const Location*, const Report* report) {
    return task_planOverIniFiles(deleteIfUnused, nullptr, task, report);
}
