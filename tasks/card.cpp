// The folders that stand for the device's on this machine, and device paths
// taken onto them. Owns the three folders: one for each card and one for
// the rest of the device, each null while unseen.
#include "card.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "names.h"
#include "zel_pack_mem.h"
#include "zel_pack_str.h"

namespace {

// Where the SD card, the internal memory and the rest of the device's file
// system are; "" prefix on the device itself, null for what was not given.
struct Folders {
    char* sd;
    char* nand;
    char* rest;
};

Folders folders = {z_str_dup(CARD_SD), z_str_dup(CARD_NAND), z_str_dup("")};
// The same folders as they were given (without trailing slashes, links
// not resolved), for the paths the lines name; null where not given.
Folders given = {nullptr, nullptr, nullptr};
// 1 while the device's own paths are used as they are (nothing was given).
int32_t onDevice = 1;
// 1 when the lines name the paths as this machine sees them.
int32_t pcPaths = 0;

int32_t isGiven(const char* folder) { return folder != nullptr; }

// A given folder without its trailing slashes ("/" becomes "").
char* trimmed(const char* folder) {
    char* text = z_str_dup(folder);
    size_t length = strlen(text);
    while (length > 0 && text[length - 1] == '/') text[--length] = '\0';
    return text;
}

// The root as a prefix: links resolved, so that every path under it is
// found however the folder was named.
char* rootPrefix(const char* root) {
    char* resolved = realpath(root, nullptr);
    char* text = trimmed(resolved != nullptr ? resolved : root);
    free(resolved);
    return text;
}

int32_t isFolder(const char* path) {
    struct stat status;
    return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

// 1 when the folder is named and exists and is a folder; else the message
// names it. An empty name ("--sd=") names no folder at all: it is refused,
// never taken for "not given".
int32_t usable(const char* what, const char* folder, char* message, size_t size) {
    if (folder[0] == '\0') {
        snprintf(message, size, "%s names no folder (an empty name)", what);
        return 0;
    }
    if (isFolder(folder)) return 1;
    struct stat status;
    snprintf(message, size, "%s %s %s", what, folder,
             stat(folder, &status) == 0 ? "is not a folder" : "does not exist");
    return 0;
}

// 1 when the folder holds a file whose name ends in ".ini", in any letters.
int32_t holdsIniFiles(const char* folder) {
    DIR* dir = opendir(folder);
    if (dir == nullptr) return 0;
    int32_t found = 0;
    while (const struct dirent* entry = readdir(dir)) {
        if (names_endsWith(entry->d_name, ".ini", 1)) {
            found = 1;
            break;
        }
    }
    closedir(dir);
    return found;
}

// The SD card's folder must hold the game folder: a folder given that does
// not is most often the game folder itself, named instead of the card's
// root, and the message then names the parent as the likely root.
int32_t holdsGameFolder(const char* sd, char* message, size_t size) {
    char* game = z_str_merge(3, sd, "/", CARD_GAME_NAME);
    const int32_t holds = isFolder(game);
    if (!holds) {
        char* resolved = realpath(sd, nullptr);
        const char* name = resolved != nullptr ? strrchr(resolved, '/') : nullptr;
        const int32_t isGame = name != nullptr && (names_sameAnyCase(name + 1, CARD_GAME_NAME) ||
                                                   holdsIniFiles(resolved));
        const int written =
            snprintf(message, size, "%s %s holds no game folder (%s): %s names the card's root",
                     CARD_OPTION_SD, sd, game, CARD_OPTION_SD);
        if (isGame && written >= 0 && static_cast<size_t>(written) < size) {
            const int parentLength = name == resolved ? 1 : static_cast<int>(name - resolved);
            snprintf(message + written, size - written,
                     "; %s looks like the game folder itself, so the card's root is likely %.*s",
                     sd, parentLength, resolved);
        }
        free(resolved);
    }
    free(game);
    return holds;
}

// The part of a device path below a card's own path, or null when the path
// is not on that card ("/mnt/sd" itself gives "").
const char* below(const char* devicePath, const char* card) {
    const size_t length = strlen(card);
    if (strncmp(devicePath, card, length) != 0) return nullptr;
    if (devicePath[length] != '\0' && devicePath[length] != '/') return nullptr;
    return devicePath + length;
}

void freeFolders(Folders* set) {
    free(set->sd);
    free(set->nand);
    free(set->rest);
    *set = {nullptr, nullptr, nullptr};
}

char* trimmedOrNull(const char* folder) { return folder != nullptr ? trimmed(folder) : nullptr; }

// The device path's place under the folders of `set`, or null where the
// set holds none for it.
char* placeUnder(const Folders& set, const char* devicePath) {
    if (const char* rest = below(devicePath, CARD_SD))
        return set.sd != nullptr ? z_str_merge(2, set.sd, rest) : nullptr;
    if (const char* rest = below(devicePath, CARD_NAND))
        return set.nand != nullptr ? z_str_merge(2, set.nand, rest) : nullptr;
    return set.rest != nullptr ? z_str_merge(2, set.rest, devicePath) : nullptr;
}

}  // namespace

int32_t card_configure(const char* root, const char* sd, const char* nand, char* message,
                       size_t size) {
    if (root != nullptr && root[0] == '\0') root = nullptr;
    if ((isGiven(root) && !usable(CARD_ROOT_VARIABLE, root, message, size)) ||
        (isGiven(sd) && !usable(CARD_OPTION_SD, sd, message, size)) ||
        (isGiven(sd) && !holdsGameFolder(sd, message, size)) ||
        (isGiven(nand) && !usable(CARD_OPTION_NAND, nand, message, size)))
        return 0;
    freeFolders(&folders);
    freeFolders(&given);
    onDevice = !isGiven(root) && !isGiven(sd) && !isGiven(nand);
    given = {trimmedOrNull(sd), trimmedOrNull(nand), trimmedOrNull(root)};
    // The root's cards are its folders unless given on their own.
    if (given.rest != nullptr) {
        if (given.sd == nullptr) given.sd = z_str_merge(2, given.rest, CARD_SD);
        if (given.nand == nullptr) given.nand = z_str_merge(2, given.rest, CARD_NAND);
    }
    if (isGiven(root)) {
        folders.rest = rootPrefix(root);
        folders.sd = z_str_merge(2, folders.rest, CARD_SD);
        folders.nand = z_str_merge(2, folders.rest, CARD_NAND);
    } else if (isGiven(sd) || isGiven(nand)) {
        // A card reader shows the cards alone: the rest is unseen.
        folders = {nullptr, nullptr, nullptr};
    } else {
        folders = {z_str_dup(CARD_SD), z_str_dup(CARD_NAND), z_str_dup("")};
    }
    if (isGiven(sd)) {
        free(folders.sd);
        folders.sd = trimmed(sd);
    }
    if (isGiven(nand)) {
        free(folders.nand);
        folders.nand = trimmed(nand);
    }
    return 1;
}

namespace {

// An absolute path with its components taken one at a time into the
// result: "" and "." add nothing, ".." drops the last one (never above
// "/"), others are appended.
char* resolvedText(const char* path) {
    char* out = static_cast<char*>(z_mem_alloc(strlen(path) + 2));
    size_t used = 0;
    for (const char* from = path; *from != '\0';) {
        while (*from == '/') from++;
        const char* end = strchr(from, '/');
        if (end == nullptr) end = from + strlen(from);
        const size_t length = static_cast<size_t>(end - from);
        if (length == 2 && from[0] == '.' && from[1] == '.') {
            while (used > 0 && out[used - 1] != '/') used--;
            if (used > 0) used--;
        } else if (length > 0 && !(length == 1 && from[0] == '.')) {
            out[used++] = '/';
            memcpy(out + used, from, length);
            used += length;
        }
        from = end;
    }
    if (used == 0) out[used++] = '/';
    out[used] = '\0';
    return out;
}

}  // namespace

char* card_valueDevicePath(const char* value) {
    char* path = z_str_merge(3, CARD_GAME, "/", value);
    char* devicePath = resolvedText(path);
    free(path);
    return devicePath;
}

char* card_onPc(const char* devicePath) { return placeUnder(folders, devicePath); }

void card_showPcPaths(int32_t on) { pcPaths = on; }

char* card_shownPath(const char* devicePath) {
    char* shown = pcPaths && !onDevice ? placeUnder(given, devicePath) : nullptr;
    return shown != nullptr ? shown : z_str_dup(devicePath);
}

int32_t card_given() { return !onDevice; }

int32_t card_notFound() { return onDevice && !isFolder(CARD_GAME); }

const char* card_optionFor(const char* devicePath) {
    if (below(devicePath, CARD_SD) != nullptr) return CARD_OPTION_SD;
    if (below(devicePath, CARD_NAND) != nullptr) return CARD_OPTION_NAND;
    return CARD_ROOT_VARIABLE;
}

char* card_valueOnPc(const char* value) {
    char* devicePath = card_valueDevicePath(value);
    char* pc = card_onPc(devicePath);
    free(devicePath);
    return pc;
}

// On the device itself the target is its own path already. Elsewhere the
// device's meaning comes first, as the device would follow the link; a
// target with nothing at its device place is a folder of this PC.
char* card_linkOnPc(const char* target) {
    if (onDevice) return z_str_dup(target);
    char* devicePath = resolvedText(target);
    char* pc = card_onPc(devicePath);
    free(devicePath);
    struct stat status;
    if (pc != nullptr && lstat(pc, &status) == 0) return pc;
    free(pc);
    return z_str_dup(target);
}

char* card_shownInGame(const char* name) {
    char* devicePath = z_str_merge(3, CARD_GAME, "/", name);
    char* shown = card_shownPath(devicePath);
    free(devicePath);
    return shown;
}
