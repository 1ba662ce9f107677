// Picking a program's icon among the images of its folder. Owns nothing
// past a call.
#include "icon_pick.h"

#include <cstdlib>
#include <cstring>

#include "ini_files.h"
#include "ini_format.h"
#include "zel_pack_file.h"
#include "zel_pack_str.h"

namespace {

// 1 when `name`, an image's name, is the name of a program of `programs`
// other than `own` with ".png" for ".gpe" (in any letters where `anyCase`).
int32_t namedAfterOther(List* programs, const char* name, const char* own, int32_t anyCase) {
    const size_t length = strlen(name);
    while (z_list_iterate(programs)) {
        const char* program = static_cast<FilePath*>(programs->current->content)->name;
        if (strcmp(program, own) == 0 || strlen(program) != length) continue;
        const int32_t same = anyCase ? strncasecmp(program, name, length - 4) == 0
                                     : strncmp(program, name, length - 4) == 0;
        if (same) {
            z_list_reset(programs);
            return 1;
        }
    }
    return 0;
}

// The first usable image of the folder for the program `own`, if it is the
// folder's only program; null otherwise.
char* firstImageOfLoneProgram(Identities* identities, const Report* report, const char* folderOnPc,
                              const char* own) {
    report_slowStep(report);
    Resolved folder = identity_resolve(identities, folderOnPc);
    if (folder.place == nullptr) return nullptr;
    const int32_t anyCase = identity_ignoresCase(identities, folder.place);
    List* entries = z_file_list(folder.place, nullptr);
    identity_freeResolved(&folder);
    List* programs = z_list_set();
    int32_t others = 0;
    while (z_list_iterate(entries)) {
        auto* entry = static_cast<FilePath*>(entries->current->content);
        if (!names_endsWith(entry->name, GPE_ENDING, anyCase)) continue;
        z_list_addLast(programs, entry);
        others += anyCase ? strcasecmp(entry->name, own) != 0 : strcmp(entry->name, own) != 0;
    }
    char* image = nullptr;
    while (others == 0 && image == nullptr && z_list_iterate(entries)) {
        auto* entry = static_cast<FilePath*>(entries->current->content);
        if (names_endsWith(entry->name, PNG_ENDING, anyCase) &&
            !namedAfterOther(programs, entry->name, own, anyCase) &&
            icon_usable(identities, entry->path))
            image = z_str_dup(entry->name);
    }
    z_list_reset(entries);
    z_list_free(programs);
    iniFiles_freeListing(entries);
    return image;
}

}  // namespace

int32_t icon_usable(Identities* identities, const char* path) {
    Resolved resolved = identity_resolve(identities, path);
    const int32_t usable = resolved.place != nullptr && z_file_exists(resolved.place);
    identity_freeResolved(&resolved);
    return usable;
}

char* icon_pick(Identities* identities, const Report* report, const char* folder,
                const char* program) {
    char* base = z_str_extractName(program);
    char* own = z_str_merge(2, base, PNG_ENDING);
    char* ownPath = z_str_merge(3, folder, "/", own);
    char* icon = nullptr;
    if (icon_usable(identities, ownPath)) {
        icon = own;
        own = nullptr;
    } else {
        icon = firstImageOfLoneProgram(identities, report, folder, program);
    }
    free(ownPath);
    free(own);
    free(base);
    return icon;
}
