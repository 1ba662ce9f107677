// Find missing icons: for every INI file whose last usable icon line names
// no usable image, the image next to its program is appended as a new icon
// line, picked by the rule Make INI files follows too (icon_pick.h). An INI
// file whose program or icon lies where this machine cannot see is left as
// it is, and so is one that leads out of the game folder (a link to a file
// elsewhere: nothing outside the game folder is ever written). Two names of
// one file (hard or symbolic links) get one line. The dry run foresees the
// failures the real run would meet.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "byte_set.h"
#include "card.h"
#include "icon_pick.h"
#include "ini_files.h"
#include "task_steps.h"
#include "tasks.h"
#include "zel_pack_file.h"
#include "zel_pack_str.h"

namespace {

// What one INI file needs: the icon to append, or nothing; or it cannot be
// checked, since the place named cannot be seen.
struct IconNeed {
    char* icon;  // the icon to append, or null
    char* unseen;  // the device path that cannot be seen, or null
};

// The image for a program value whose folder is `folderOnPc`: next to the
// program with its base name, else the lone program's first image; null
// when there is none.
char* findIcon(const IniRun* run, const char* programValue, const char* folderOnPc) {
    const char* slash = strrchr(programValue, '/');
    char* image =
        icon_pick(run->identities, run->report, folderOnPc, slash ? slash + 1 : programValue);
    if (image == nullptr) return nullptr;
    char* folder = z_str_extractPath(programValue);
    char* icon = z_str_merge(3, folder, "/", image);
    free(folder);
    free(image);
    return icon;
}

// Whether an INI file lacks an icon, given its last usable path and icon
// values (a file without a path line needs nothing).
IconNeed iconNeed(const IniRun* run, const char* program, const char* icon) {
    IconNeed need = {nullptr, nullptr};
    if (program == nullptr) return need;
    char* image = icon != nullptr ? card_valueOnPc(icon) : nullptr;
    if (icon != nullptr && image == nullptr) {
        need.unseen = card_valueDevicePath(icon);
    } else if (image == nullptr || !icon_usable(run->identities, image)) {
        char* folder = z_str_extractPath(program);
        char* folderOnPc = card_valueOnPc(folder);
        if (folderOnPc == nullptr)
            need.unseen = card_valueDevicePath(program);
        else
            need.icon = findIcon(run, program, folderOnPc);
        free(folderOnPc);
        free(folder);
    }
    free(image);
    return need;
}

// The name in the game folder of the file an INI file's entry leads to
// (its own name, or a link's target there), or null when it leads out of
// the game folder.
char* nameInGame(const IniRun* run, const FilePath* file) {
    struct stat status;
    if (lstat(file->path, &status) == 0 && !S_ISLNK(status.st_mode)) return z_str_dup(file->name);
    Resolved resolved = identity_resolve(run->identities, file->path);
    char* name = nullptr;
    const char* slash = resolved.identity != nullptr ? strrchr(resolved.identity, '/') : nullptr;
    if (slash != nullptr &&
        static_cast<size_t>(slash - resolved.identity) == strlen(run->gameIdentity) &&
        strncmp(resolved.identity, run->gameIdentity, strlen(run->gameIdentity)) == 0)
        name = z_str_dup(strrchr(resolved.place, '/') + 1);
    identity_freeResolved(&resolved);
    return name;
}

// The step appending the icon line for `image` to the file, which the game
// folder holds as `name` (taken over), with why: no icon line at all
// (`icon` null), or one naming no usable image.
void planAppend(IniRun* run, const FilePath* file, const char* image, const Contents& contents,
                char* name, const char* icon) {
    PlanStep* step = plan_addStep(run->plan, StepKind::Append);
    step->name = name;
    step->bytes = ini_iconLine(image, contents.last);
    step->length = strlen(step->bytes);
    step->size = contents.size;
    step->hash = contents.hash;
    const StepText reason = icon == nullptr ? StepText{{"it has no icon line"}}
                                            : StepText{{"its icon ", icon, " is missing"}};
    plan_setTexts(step, {{{"Updated ", file->name, " - ", image}},
                         {{"Would add the icon ", image, " to ", file->name}},
                         reason,
                         {{"Can't update ", file->name}}});
    char* path = plan_entryPath(run->plan, step->name);
    step->need = foresight_append(&run->plan->space, path, step->length);
    free(path);
}

// The icon line for `image` planned for one INI file, or the line saying
// why it cannot be: the file leads out of the game folder, the image's
// name cannot stand in a value, or the file could not be read. 1 when
// planned.
int32_t planIconLine(IniRun* run, const FilePath* file, const char* image, const Contents& contents,
                     const char* icon) {
    char* name = nameInGame(run, file);
    if (name == nullptr) {
        plan_addLine(run->plan, LineKind::Normal, nullptr,
                     "Skipped %s: it leads out of the game folder", file->name);
        return 0;
    }
    if (!ini_fitsInValue(image)) {
        // An image name that cannot stand in a value is never written.
        plan_addLine(run->plan, LineKind::Error, "the image's name cannot stand in an INI file",
                     "Can't update %s", file->name);
    } else if (contents.size < 0) {
        plan_addFailure(run->plan, EIO, "Can't update %s", file->name);
    } else {
        planAppend(run, file, image, contents, name, icon);
        return 1;
    }
    free(name);
    return 0;
}

// Plans the icon line one INI file lacks. The run's context is the set of
// files given a line so far, by device and inode, so that a second name of
// one of them is seen to have it.
void addMissingIcon(IniRun* run, const FilePath* file) {
    auto* appended = static_cast<ByteSet*>(run->context);
    char* program = nullptr;
    char* icon = nullptr;
    IniFacts facts;
    Contents contents;
    iniFiles_lastValues(file->path, &program, &icon, &facts, &contents);
    const uint64_t id[2] = {facts.device, facts.inode};
    IconNeed need = {nullptr, nullptr};
    // A second name of a file given a line has that line now.
    if (!facts.regular || !byteSet_has(appended, id, sizeof id))
        need = iconNeed(run, program, icon);
    if (need.unseen != nullptr) {
        plan_addLine(run->plan, LineKind::Normal, nullptr, "Skipped %s: can't see %s", file->name,
                     need.unseen);
    } else if (need.icon != nullptr && planIconLine(run, file, need.icon, contents, icon)) {
        byteSet_add(appended, id, sizeof id);
    }
    free(need.unseen);
    free(need.icon);
    free(icon);
    free(program);
}

}  // namespace

Plan* task_planIcons(const Task* task, const Location*, const Report* report) {
    ByteSet appended = byteSet_make();
    Plan* plan = task_planOverIniFiles(addMissingIcon, &appended, task_newPlan(task), report);
    byteSet_free(&appended);
    return plan;
}
