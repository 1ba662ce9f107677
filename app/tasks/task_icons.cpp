// Find missing icons: for every INI file whose last usable icon line names
// no existing image, the image next to its program (its own name first,
// else the first image of the folder) is appended as a new icon line.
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

// The image for a program value: next to the program with its base name,
// else the first image of its folder; null when there is none.
char* findIcon(const char* programValue) {
    char* folder = z_str_extractPath(programValue);
    char* folderOnCard = card_valuePath(folder);
    char* base = z_str_extractName(programValue);
    char* own = z_str_merge(3, "/", base, ".png");
    char* ownOnCard = z_str_merge(2, folderOnCard, own);
    char* icon = nullptr;
    if (z_file_exists(ownOnCard)) {
        icon = z_str_merge(2, folder, own);
    } else {
        List* images = z_file_list(folderOnCard, isPng);
        auto* first = static_cast<FilePath*>(z_list_peek(images));
        if (first != nullptr) icon = z_str_merge(3, folder, "/", first->name);
        iniFiles_freeListing(images);
    }
    free(ownOnCard);
    free(own);
    free(base);
    free(folderOnCard);
    free(folder);
    return icon;
}

// The icon an INI file lacks, or null when it has a usable one or names no
// program (the last usable path and icon lines count).
char* missingIcon(const char* file) {
    char* program = nullptr;
    char* icon = nullptr;
    iniFiles_lastValues(file, &program, &icon);
    char* found = nullptr;
    if (program != nullptr) {
        char* image = icon != nullptr ? card_valuePath(icon) : nullptr;
        if (image == nullptr || !z_file_exists(image)) found = findIcon(program);
        free(image);
    }
    free(icon);
    free(program);
    return found;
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

// Gives one INI file the icon it lacks; 1 when counted.
int32_t addMissingIcon(const FilePath* file, int32_t dryRun, const Report* report) {
    char* icon = missingIcon(file->path);
    if (icon == nullptr) return 0;
    // An image name that cannot stand in a value is never written.
    const int32_t counted = ini_fitsInValue(icon) && (dryRun || appendIcon(file->path, icon));
    if (counted)
        report_line(report, LineKind::Normal, "Updated %s - %s", file->name, icon);
    else
        report_line(report, LineKind::Error, "Can't update %s", file->name);
    free(icon);
    return counted;
}

}  // namespace

int32_t task_icons(int32_t dryRun, const Report* report) {
    return task_overIniFiles(addMissingIcon, dryRun, report, "Found %d icons");
}
