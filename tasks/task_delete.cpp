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

enum class Use { kUnused, kInUse, kUnseen, kOtherLetters };

// What the first usable path line of an INI file says of its program: in
// use (a file is there), unused, or cannot be checked; and the path that
// tells why (each a new string): the device path that could not be looked
// at, the program that is gone (null when the file names none), or where a
// FAT card, blind to letter case, finds the program named in other letters.
struct Verdict {
    Use use;
    char* path;
};

// Where the program named in other letters lies, as a line shows it: below
// the game folder as a path value spells it ("/Doom/Doom.gpe"), elsewhere
// as a path. The place found differs from the one looked for in letter
// case only, and the names below the card's own folder are the device
// path's, so they take the found ones' letters.
char* respelled(const char* devicePath, const char* found) {
    constexpr const char* kCards[] = {CARD_SD, CARD_NAND};
    size_t card = 0;
    for (const char* root : kCards) {
        const size_t length = strlen(root);
        if (strncmp(devicePath, root, length) == 0 && devicePath[length] == '/') card = length;
    }
    const size_t tail = strlen(devicePath) - card;
    char* spelled = z_str_dup(devicePath);
    memcpy(spelled + card, found + strlen(found) - tail, tail);
    const size_t game = strlen(CARD_GAME);
    if (strncmp(spelled, CARD_GAME, game) == 0 && spelled[game] == '/') {
        char* value = z_str_dup(spelled + game);
        free(spelled);
        return value;
    }
    char* shown = card_shownPath(spelled);
    free(spelled);
    return shown;
}

Verdict verdictOn(Identities* identities, const char* file) {
    char* value = iniFiles_firstValue(file, "path", nullptr);
    if (value == nullptr) return {Use::kUnused, nullptr};
    char* devicePath = card_valueDevicePath(value);
    char* program = card_onPc(devicePath);
    Verdict verdict = {Use::kUnseen, nullptr};
    if (program != nullptr) {
        Resolved resolved = identity_resolve(identities, program);
        verdict.use = resolved.lookup == Lookup::Found     ? Use::kInUse
                      : resolved.lookup == Lookup::Missing ? Use::kUnused
                                                           : Use::kUnseen;
        identity_freeResolved(&resolved);
    }
    if (verdict.use == Use::kUnused) {
        // A card that tells letter case apart (a copy of a FAT card) may
        // hold the program in other letters: the device finds it there.
        char* found = identity_spelledInAnyCase(identities, program);
        if (found != nullptr) {
            verdict = {Use::kOtherLetters, respelled(devicePath, found)};
            free(found);
        } else {
            verdict.path = card_shownPath(devicePath);
        }
    } else if (verdict.use == Use::kUnseen) {
        verdict.path = z_str_dup(devicePath);
    }
    free(program);
    free(devicePath);
    free(value);
    return verdict;
}

// The deletion of one entry, with what the real run checks before it: a
// link's target, or a file's contents as read now.
void planDeletion(IniRun* run, const FilePath* file, const struct stat& status, const char* gone) {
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
    const StepText reason =
        gone != nullptr ? StepText{{gone, " is gone"}} : StepText{{"it names no program"}};
    plan_setTexts(step, {{{"Deleted ", file->name}},
                         {{"Would delete ", file->name}},
                         reason,
                         {{"Can't delete ", file->name}}});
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
    Verdict verdict = verdictOn(run->identities, file->path);
    if (verdict.use == Use::kUnseen)
        plan_addLine(run->plan, LineKind::Normal, nullptr, "Kept %s: can't see %s", file->name,
                     verdict.path);
    else if (verdict.use == Use::kOtherLetters)
        plan_addLine(run->plan, LineKind::Normal, nullptr, "Kept %s: its program is there as %s",
                     file->name, verdict.path);
    else if (verdict.use == Use::kUnused)
        planDeletion(run, file, status, verdict.path);
    free(verdict.path);
}

}  // namespace

Plan* task_planDelete(const Task* task, const Location*, const Report* report) {
    return task_planOverIniFiles(deleteIfUnused, nullptr, task_newPlan(task), report);
}
