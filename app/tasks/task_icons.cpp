// Find missing icons: for every INI file whose last usable icon line names
// no existing image, the image next to its program (its own name first,
// else the first image of the folder) is appended as a new icon line. An
// INI file whose program or icon lies where this machine cannot see is left
// as it is. A dry run foresees the failures the real run would meet.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "card.h"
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
// program with its base name, else the first image of its folder; null
// when there is none.
char* findIcon(const Report* report, const char* programValue, const char* folderOnPc) {
    char* folder = z_str_extractPath(programValue);
    char* base = z_str_extractName(programValue);
    char* own = z_str_merge(3, "/", base, ".png");
    char* ownOnPc = z_str_merge(2, folderOnPc, own);
    char* icon = nullptr;
    if (z_file_exists(ownOnPc)) {
        icon = z_str_merge(2, folder, own);
    } else {
        report_slowStep(report);
        List* images = z_file_list(folderOnPc, isPng);
        auto* first = static_cast<FilePath*>(z_list_peek(images));
        if (first != nullptr) icon = z_str_merge(3, folder, "/", first->name);
        iniFiles_freeListing(images);
    }
    free(ownOnPc);
    free(own);
    free(base);
    free(folder);
    return icon;
}

// Whether an INI file lacks an icon, and which (the last usable path and
// icon lines count; a file without a path line needs nothing).
IconNeed iconNeed(const Report* report, const char* file) {
    char* program = nullptr;
    char* icon = nullptr;
    iniFiles_lastValues(file, &program, &icon);
    IconNeed need = {nullptr, nullptr};
    if (program != nullptr) {
        char* image = icon != nullptr ? card_valueOnPc(icon) : nullptr;
        if (icon != nullptr && image == nullptr) {
            need.unseen = card_valueDevicePath(icon);
        } else if (image == nullptr || !z_file_exists(image)) {
            char* folder = z_str_extractPath(program);
            char* folderOnPc = card_valueOnPc(folder);
            if (folderOnPc == nullptr)
                need.unseen = card_valueDevicePath(program);
            else
                need.icon = findIcon(report, program, folderOnPc);
            free(folderOnPc);
            free(folder);
        }
        free(image);
    }
    free(icon);
    free(program);
    return need;
}

// Appends the icon line to an existing file, after a line feed when its
// last line has none (so that line is not extended); 1 on success.
int32_t appendIcon(const char* file, const char* icon) {
    const int fd = open(file, O_RDWR | O_APPEND);
    if (fd < 0) return 0;
    struct stat status;
    char last = '\n';
    if (fstat(fd, &status) != 0 ||
        (status.st_size > 0 && pread(fd, &last, 1, status.st_size - 1) != 1)) {
        close(fd);
        return 0;
    }
    char* line = ini_iconLine(icon, last);
    const size_t length = strlen(line);
    int32_t written = write(fd, line, length) == static_cast<ssize_t>(length);
    // A line only partly written (a full card) is cut off again.
    if (!written && ftruncate(fd, status.st_size) != 0) written = 0;
    written &= close(fd) == 0;
    free(line);
    return written;
}

// 1 when the real run could append to the file: an existing file (not a
// folder) that may be written.
int32_t appendable(const char* file) {
    struct stat status;
    return stat(file, &status) == 0 && !S_ISDIR(status.st_mode) && access(file, W_OK) == 0;
}

// Gives one INI file the icon it lacks; 1 when counted.
int32_t addMissingIcon(const IniRun* run, const FilePath* file) {
    IconNeed need = iconNeed(run->report, file->path);
    if (need.unseen != nullptr) {
        report_line(run->report, LineKind::Normal, "Skipped %s: can't see %s", file->name,
                    need.unseen);
        free(need.unseen);
        return 0;
    }
    if (need.icon == nullptr) return 0;
    report_slowStep(run->report);
    // An image name that cannot stand in a value is never written.
    const int32_t counted =
        ini_fitsInValue(need.icon) &&
        (run->dryRun ? appendable(file->path) : appendIcon(file->path, need.icon));
    if (counted)
        report_line(run->report, LineKind::Normal, "Updated %s - %s", file->name, need.icon);
    else
        report_line(run->report, LineKind::Error, "Can't update %s", file->name);
    free(need.icon);
    return counted;
}

}  // namespace

int32_t task_icons(int32_t dryRun, const Report* report) {
    return task_overIniFiles(addMissingIcon, dryRun, report, "Found %d icons");
}
