// The launcher INI files and the three tasks that keep them: the fixed
// folders under the root prefix, the lines the tool writes, reading a key
// back, the name filters, the safety switch, and the states iniWork (make
// INI files), iniIcons (find missing icons) and iniDelete (delete unused INI
// files). This module owns the prefix, the safety switch, the chosen
// location and, while a task runs, its listings, known targets and walk.
#include "ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "front.h"
#include "gui.h"
#include "zel_pack_file.h"
#include "zel_pack_input.h"
#include "zel_pack_list.h"
#include "zel_pack_mem.h"
#include "zel_pack_state.h"
#include "zel_pack_str.h"

const Location locations[3] = {
    {"/mnt/sd/game", "path=\"%s.gpe\"\n", "icon=\"%s.png\"\n"},
    {"/mnt/sd", "path=\"/..%s.gpe\"\n", "icon=\"/..%s.png\"\n"},
    {"/mnt/nand", "path=\"/../../nand%s.gpe\"\n", "icon=\"/../../nand%s.png\"\n"},
};

const Location* startPath = &locations[LOCATION_GAME];
int32_t dryRun = 1;

namespace {

// The console fonts, as entries of the tool's font table.
constexpr int32_t FONT_NORMAL = 0;
constexpr int32_t FONT_HINT = 2;
constexpr int32_t FONT_SUMMARY = 3;
constexpr int32_t FONT_ERROR = 4;
constexpr int32_t FONT_PROGRESS = 5;
constexpr int32_t FONT_DONE = 8;

constexpr const char* WORKING_TITLE = "Working, do not turn off...";

char* rootPrefix = nullptr;

// Canonical form of a prefix: symbolic links resolved, no trailing slash,
// "" for none (the device's own paths) and for the file system root.
char* canonicalPrefix(const char* prefix) {
    if (prefix == nullptr || prefix[0] == '\0') return z_str_dup("");
    char* resolved = realpath(prefix, nullptr);
    char* text = z_str_dup(resolved != nullptr ? resolved : prefix);
    free(resolved);
    size_t length = strlen(text);
    while (length > 0 && text[length - 1] == '/') text[--length] = '\0';
    return text;
}

// ---- Console lines -------------------------------------------------------

// Formats one console line whole (a short stack buffer, a heap block for
// longer lines) and hands it to the console in the given font of the table.
__attribute__((format(printf, 2, 3))) void say(int32_t font, const char* format, ...) {
    char shortLine[256];
    va_list args;
    va_start(args, format);
    int length = vsnprintf(shortLine, sizeof shortLine, format, args);
    va_end(args);
    if (length < 0) return;
    if (static_cast<size_t>(length) < sizeof shortLine) {
        gui_consoleLine(fonts[font], shortLine);
        return;
    }
    auto* longLine = static_cast<char*>(z_mem_alloc(static_cast<size_t>(length) + 1));
    va_start(args, format);
    vsnprintf(longLine, static_cast<size_t>(length) + 1, format, args);
    va_end(args);
    gui_consoleLine(fonts[font], longLine);
    free(longLine);
}

void startTask(const char* firstLine) {
    gui_setCurrentTask(WORKING_TITLE);
    gui_resetConsole();
    say(FONT_PROGRESS, "%s", firstLine);
}

// The closing lines, the finished screen and the wait for MENU.
void finishTask(const char* summaryFormat, int32_t count) {
    say(FONT_DONE, "%s", "Done!");
    say(FONT_SUMMARY, summaryFormat, count);
    say(FONT_HINT, "%s", "Press MENU to continue");
    gui_setCurrentTask("Finished");
    gui_draw(nullptr);
    z_input_waitFor(controls[0]);
    z_state_go(front);
}

// ---- Paths ---------------------------------------------------------------

// A device path taken under the root prefix, for file operations.
char* onCard(const char* devicePath) { return z_str_merge(2, ini_root(), devicePath); }

// The file a value of an INI file names: game folder, "/", value.
char* valueOnCard(const char* value) {
    return z_str_merge(4, ini_root(), INI_GAME_FOLDER, "/", value);
}

// Texts that cannot stand inside a quoted INI value: the line reader ends a
// line at any control character, and a double quote would close the value.
int32_t fitsInValue(const char* text) {
    for (const char* c = text; *c != '\0'; c++) {
        auto byte = static_cast<unsigned char>(*c);
        if (byte < 32 || byte == 127 || byte == '"') return 0;
    }
    return 1;
}

int32_t hasEnding(const char* name, const char* ending) {
    size_t length = strlen(name);
    if (length == 0 || name[0] == '.' || length <= 4) return 0;
    return strcmp(name + length - 4, ending) == 0;
}

// ---- INI files -----------------------------------------------------------

List* listIniFiles() {
    char* folder = onCard(INI_GAME_FOLDER);
    List* files = z_file_list(folder, isIni);
    free(folder);
    return files;
}

void freeListing(List* listing) {
    while (z_list_iterate(listing)) {
        z_file_freeFilePath(static_cast<FilePath*>(listing->current->content));
    }
    z_list_free(listing);
}

// The first value of the key in the file, or null; reading stops there.
char* firstValue(const char* file, const char* key) {
    FileReader* reader = z_file_makeReader(file);
    char* value = nullptr;
    while (value == nullptr && z_file_readLine(reader)) value = extractArg(reader->line, key);
    z_file_freeReader(reader);
    return value;
}

// Keeps the value of the line if it yields one, replacing the earlier one.
void keepLast(char** kept, const char* line, const char* key) {
    char* value = extractArg(line, key);
    if (value == nullptr) return;
    free(*kept);
    *kept = value;
}

// ---- A set of byte strings (known targets, entered directories) ---------

struct SetSlot {
    uint64_t hash;
    size_t length;
    char* bytes;  // null: slot empty
};

struct ByteSet {
    SetSlot* slots;
    size_t capacity;  // a power of two
    size_t used;
};

uint64_t hashBytes(const void* bytes, size_t length) {
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (size_t i = 0; i < length; i++) {
        hash ^= static_cast<const unsigned char*>(bytes)[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

ByteSet set_make() {
    constexpr size_t INITIAL = 64;
    return {static_cast<SetSlot*>(z_mem_calloc(INITIAL, sizeof(SetSlot))), INITIAL, 0};
}

void set_free(ByteSet* set) {
    for (size_t i = 0; i < set->capacity; i++) free(set->slots[i].bytes);
    free(set->slots);
}

// The slot holding the bytes, or the empty slot where they would go.
SetSlot* set_find(const ByteSet* set, const void* bytes, size_t length, uint64_t hash) {
    size_t mask = set->capacity - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        SetSlot* slot = &set->slots[i];
        if (slot->bytes == nullptr) return slot;
        if (slot->hash == hash && slot->length == length && memcmp(slot->bytes, bytes, length) == 0)
            return slot;
    }
}

void set_grow(ByteSet* set) {
    ByteSet bigger = {static_cast<SetSlot*>(z_mem_calloc(set->capacity * 2, sizeof(SetSlot))),
                      set->capacity * 2, set->used};
    for (size_t i = 0; i < set->capacity; i++) {
        const SetSlot& slot = set->slots[i];
        if (slot.bytes != nullptr) *set_find(&bigger, slot.bytes, slot.length, slot.hash) = slot;
    }
    free(set->slots);
    *set = bigger;
}

int32_t set_has(const ByteSet* set, const void* bytes, size_t length) {
    return set_find(set, bytes, length, hashBytes(bytes, length))->bytes != nullptr;
}

// Adds a copy of the bytes; 0 when they were already there.
int32_t set_add(ByteSet* set, const void* bytes, size_t length) {
    uint64_t hash = hashBytes(bytes, length);
    SetSlot* slot = set_find(set, bytes, length, hash);
    if (slot->bytes != nullptr) return 0;
    slot->bytes = static_cast<char*>(z_mem_alloc(length > 0 ? length : 1));
    memcpy(slot->bytes, bytes, length);
    slot->hash = hash;
    slot->length = length;
    if (++set->used * 2 > set->capacity) set_grow(set);
    return 1;
}

// ---- Make INI files ------------------------------------------------------

// The canonical paths of the programs that existing INI files point to
// (first usable path line), and how many INI files resolved.
struct KnownTargets {
    ByteSet paths;
    int32_t good;
};

KnownTargets readKnownTargets() {
    KnownTargets known = {set_make(), 0};
    List* files = listIniFiles();
    char pathBuffer[PATH_MAX];
    while (z_list_iterate(files)) {
        char* value = firstValue(static_cast<FilePath*>(files->current->content)->path, "path");
        if (value == nullptr) continue;
        char* target = valueOnCard(value);
        if (realpath(target, pathBuffer) != nullptr) {
            set_add(&known.paths, pathBuffer, strlen(pathBuffer));
            known.good++;
        }
        free(target);
        free(value);
    }
    freeListing(files);
    return known;
}

// The INI file name for a program: game folder, base name, suffix (empty
// or "-k" for the k-th retry), ".ini". Device path; the caller frees it.
char* iniName(const char* baseName, int32_t retry) {
    char suffix[16] = "";
    if (retry > 0) snprintf(suffix, sizeof suffix, "-%d", retry);
    return z_str_merge(5, INI_GAME_FOLDER, "/", baseName, suffix, ".ini");
}

// The first name of the series that no file holds yet, from `retry` on.
char* freeIniName(const char* baseName, int32_t* retry) {
    for (;; (*retry)++) {
        char* name = iniName(baseName, *retry);
        char* file = onCard(name);
        int32_t taken = z_file_exists(file);
        free(file);
        if (!taken) return name;
        free(name);
    }
}

// Writes the four lines into a file created for them; 0 when any step fails.
int32_t writeIniLines(int fd, const char* baseName, const char* relative) {
    FILE* out = fdopen(fd, "w");
    if (out == nullptr) {
        close(fd);
        return 0;
    }
    int failed = fprintf(out, "[info]\n") < 0;
    failed |= fprintf(out, "name=\"%s\"\n", baseName) < 0;
    failed |= fprintf(out, startPath->pathFormat, relative) < 0;
    failed |= fprintf(out, startPath->iconFormat, relative) < 0;
    failed |= fclose(out) != 0;
    return !failed;
}

// Creates a new INI file for the program under the first free name, never
// replacing a file: a name taken since it was found free moves on to the
// next name of the series. Reports the outcome; 1 when it was written.
int32_t writeIni(const char* baseName, const char* relative) {
    int32_t retry = 0;
    for (;; retry++) {
        char* name = freeIniName(baseName, &retry);
        char* file = onCard(name);
        int fd = open(file, O_WRONLY | O_CREAT | O_EXCL, 0666);
        int32_t taken = fd < 0 && errno == EEXIST;
        int32_t written = fd >= 0 && writeIniLines(fd, baseName, relative);
        // A file left half-written (a full card) is this run's own: remove it.
        if (fd >= 0 && !written) unlink(file);
        if (!taken) {
            if (written)
                say(FONT_NORMAL, "Wrote %s", name);
            else
                say(FONT_ERROR, "Can't write %s", name);
        }
        free(file);
        free(name);
        if (!taken) return written;
    }
}

// One program met by the walk: its name and its path under the prefix.
// Returns 1 when it was (or, in a dry run, would be) given an INI file.
int32_t handleProgram(const KnownTargets* known, const char* name, const char* path) {
    size_t pathLength = strlen(path);
    if (set_has(&known->paths, path, pathLength)) return 0;
    char* baseName = z_str_extractName(name);
    size_t rootLength = strlen(ini_root()) + strlen(startPath->root);
    char* relative =
        z_str_sub(path, static_cast<int32_t>(rootLength), static_cast<int32_t>(pathLength - 4));
    int32_t counted = 0;
    if (!fitsInValue(baseName) || !fitsInValue(relative)) {
        char* shown = iniName(baseName, 0);
        say(FONT_ERROR, "Can't write %s", shown);
        free(shown);
    } else if (ini_dryRun()) {
        int32_t retry = 0;
        char* shown = freeIniName(baseName, &retry);
        say(FONT_NORMAL, "Wrote %s", shown);
        free(shown);
        counted = 1;
    } else {
        counted = writeIni(baseName, relative);
    }
    free(relative);
    free(baseName);
    return counted;
}

// Enters a directory only once per walk, by device and inode, so that links
// pointing back up the tree end; 0 when it was entered already or is gone.
int32_t firstVisit(ByteSet* entered, const char* dir) {
    struct stat status;
    if (stat(dir, &status) != 0) return 0;
    uint64_t id[2] = {static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
    return set_add(entered, id, sizeof id);
}

// Lists one directory: sub-folders go onto the front of the stack in
// listing order, programs are handled at once. Returns the programs counted.
int32_t searchDirectory(List* stack, const KnownTargets* known, const char* dir) {
    int32_t count = 0;
    List* entries = z_file_list(dir, nullptr);
    while (z_list_iterate(entries)) {
        auto* entry = static_cast<FilePath*>(entries->current->content);
        if (z_file_isDir(entry->path))
            z_list_addFirst(stack, z_str_dup(entry->path));
        else if (isGpeName(entry->name))
            count += handleProgram(known, entry->name, entry->path);
    }
    freeListing(entries);
    return count;
}

// Depth first from the location root; returns the programs counted.
int32_t walkLocation(const KnownTargets* known) {
    int32_t count = 0;
    ByteSet entered = set_make();
    List* stack = z_list_set();
    z_list_addFirst(stack, onCard(startPath->root));
    while (stack->items > 0) {
        auto* dir = static_cast<char*>(z_list_pop(stack));
        if (firstVisit(&entered, dir)) count += searchDirectory(stack, known, dir);
        free(dir);
    }
    z_list_free(stack);
    set_free(&entered);
    return count;
}

// ---- Find missing icons --------------------------------------------------

// The image for a program value: next to the program with its base name,
// else the first image of its folder; null when there is none.
char* findIcon(const char* programValue) {
    char* folder = z_str_extractPath(programValue);
    char* folderOnCard = valueOnCard(folder);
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
        freeListing(images);
    }
    free(ownOnCard);
    free(own);
    free(base);
    free(folderOnCard);
    free(folder);
    return icon;
}

// The icon an INI file lacks, or null when it has a usable one or names no
// program (last usable path and icon lines count).
char* missingIcon(const char* file) {
    char* program = nullptr;
    char* icon = nullptr;
    FileReader* reader = z_file_makeReader(file);
    while (z_file_readLine(reader)) {
        keepLast(&program, reader->line, "path");
        keepLast(&icon, reader->line, "icon");
    }
    z_file_freeReader(reader);
    char* found = nullptr;
    if (program != nullptr) {
        char* image = icon != nullptr ? valueOnCard(icon) : nullptr;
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
    int fd = open(file, O_RDWR | O_APPEND);
    if (fd < 0) return 0;
    struct stat status;
    char last = '\n';
    if (fstat(fd, &status) != 0 ||
        (status.st_size > 0 && pread(fd, &last, 1, status.st_size - 1) != 1)) {
        close(fd);
        return 0;
    }
    char* line = z_str_merge(4, last == '\n' ? "" : "\n", "icon=\"/", icon, "\"\n");
    size_t length = strlen(line);
    int32_t written = write(fd, line, length) == static_cast<ssize_t>(length);
    // A line only partly written (a full card) is cut off again.
    if (!written) ftruncate(fd, status.st_size);
    written &= close(fd) == 0;
    free(line);
    return written;
}

// ---- Delete unused INI files ---------------------------------------------

// An INI file is in use while its first usable path line names a file.
int32_t inUse(const char* file) {
    char* value = firstValue(file, "path");
    if (value == nullptr) return 0;
    char* program = valueOnCard(value);
    int32_t exists = z_file_exists(program);
    free(program);
    free(value);
    return exists;
}

// ---- The tasks over the game folder's INI files --------------------------

// Gives one INI file the icon it lacks; 1 when counted.
int32_t addMissingIcon(const FilePath* file) {
    char* icon = missingIcon(file->path);
    if (icon == nullptr) return 0;
    // An image name that cannot stand in a value is never written.
    int32_t counted = fitsInValue(icon) && (ini_dryRun() || appendIcon(file->path, icon));
    if (counted)
        say(FONT_NORMAL, "Updated %s - %s", file->name, icon);
    else
        say(FONT_ERROR, "Can't update %s", file->name);
    free(icon);
    return counted;
}

// Deletes one INI file that names no existing program; 1 when counted.
int32_t deleteIfUnused(const FilePath* file) {
    if (inUse(file->path)) return 0;
    // unlink, not remove: a directory that happens to end in ".ini" is no
    // launcher file and is never taken away.
    int32_t counted = ini_dryRun() || unlink(file->path) == 0;
    if (counted)
        say(FONT_NORMAL, "Deleted %s", file->name);
    else
        say(FONT_ERROR, "Can't delete %s", file->name);
    return counted;
}

// Runs one handler over every INI file of the game folder, in listing
// order, between the task's opening and closing lines.
void overIniFiles(int32_t (*handle)(const FilePath*), const char* summaryFormat) {
    startTask("Reading INI files");
    List* files = listIniFiles();
    say(FONT_PROGRESS, "Found %d INI files", files->items);
    int32_t count = 0;
    while (z_list_iterate(files)) count += handle(static_cast<FilePath*>(files->current->content));
    freeListing(files);
    finishTask(summaryFormat, count);
}

}  // namespace

int32_t ini_dryRun() { return dryRun; }

void ini_toggleDryRun() {
    if (z_input_getUnpress(controls[5])) dryRun = !dryRun;
}

const char* ini_root() {
    if (rootPrefix == nullptr) rootPrefix = canonicalPrefix(getenv("KESTROM_ROOT"));
    return rootPrefix;
}

void ini_setRoot(const char* prefix) {
    free(rootPrefix);
    rootPrefix = canonicalPrefix(prefix);
}

char* extractArg(const char* line, const char* key) {
    char* left = z_str_getPrefixFirstFind(line, '=');
    if (left == nullptr) return nullptr;
    char* right = z_str_getSuffixFirstFind(line, '=');
    char* name = z_str_trim(left);
    char* value = z_str_trim(right);
    free(left);
    free(right);
    int32_t matches = strcmp(name, key) == 0;
    free(name);
    size_t length = strlen(value);
    int32_t opens = length > 0 && value[0] == '"';
    int32_t closes = length > 0 && value[length - 1] == '"';
    char* result = nullptr;
    if (!matches || length < 2) {
        result = nullptr;
    } else if (opens && closes && length >= 4) {
        result = z_str_sub(value, 1, static_cast<int32_t>(length - 1));
    } else if (!opens && !closes) {
        result = value;
        value = nullptr;
    }
    free(value);
    return result;
}

int isIni(const struct dirent* entry) { return hasEnding(entry->d_name, ".ini"); }
int isPng(const struct dirent* entry) { return hasEnding(entry->d_name, ".png"); }
int32_t isGpeName(const char* name) { return hasEnding(name, ".gpe"); }

void iniWork() {
    startTask("Reading current INI files");
    KnownTargets known = readKnownTargets();
    say(FONT_PROGRESS, "Found %d good INI files", known.good);
    int32_t written = walkLocation(&known);
    set_free(&known.paths);
    finishTask("Wrote %d INI files", written);
}

void iniIcons() { overIniFiles(addMissingIcon, "Found %d icons"); }

void iniDelete() { overIniFiles(deleteIfUnused, "Deleted %d useless INI files"); }
