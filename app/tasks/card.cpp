// The folders that stand for the device's on this machine, and device paths
// taken onto them. Owns the three folders: one for each card and one for
// the rest of the device, each null while unseen.
#include "card.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ini_format.h"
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

int32_t given(const char* folder) { return folder != nullptr && folder[0] != '\0'; }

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

// 1 when the folder exists and is a folder; else the message names it.
int32_t usable(const char* what, const char* folder, char* message, size_t size) {
    struct stat status;
    if (stat(folder, &status) == 0 && S_ISDIR(status.st_mode)) return 1;
    snprintf(message, size, "%s %s %s", what, folder,
             stat(folder, &status) == 0 ? "is not a folder" : "does not exist");
    return 0;
}

// The part of a device path below a card's own path, or null when the path
// is not on that card ("/mnt/sd" itself gives "").
const char* below(const char* devicePath, const char* card) {
    const size_t length = strlen(card);
    if (strncmp(devicePath, card, length) != 0) return nullptr;
    if (devicePath[length] != '\0' && devicePath[length] != '/') return nullptr;
    return devicePath + length;
}

void freeFolders() {
    free(folders.sd);
    free(folders.nand);
    free(folders.rest);
}

}  // namespace

int32_t card_configure(const char* root, const char* sd, const char* nand, char* message,
                       size_t size) {
    if ((given(root) && !usable("KESTROM_ROOT", root, message, size)) ||
        (given(sd) && !usable("--sd", sd, message, size)) ||
        (given(nand) && !usable("--nand", nand, message, size)))
        return 0;
    freeFolders();
    if (given(root)) {
        folders.rest = rootPrefix(root);
        folders.sd = z_str_merge(2, folders.rest, CARD_SD);
        folders.nand = z_str_merge(2, folders.rest, CARD_NAND);
    } else if (given(sd) || given(nand)) {
        // A card reader shows the cards alone: the rest is unseen.
        folders = {nullptr, nullptr, nullptr};
    } else {
        folders = {z_str_dup(CARD_SD), z_str_dup(CARD_NAND), z_str_dup("")};
    }
    if (given(sd)) {
        free(folders.sd);
        folders.sd = trimmed(sd);
    }
    if (given(nand)) {
        free(folders.nand);
        folders.nand = trimmed(nand);
    }
    return 1;
}

// Components are taken one at a time into the result: "" and "." add
// nothing, ".." drops the last one (never above "/"), others are appended.
char* card_valueDevicePath(const char* value) {
    char* path = z_str_merge(3, INI_GAME_FOLDER, "/", value);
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
    free(path);
    return out;
}

char* card_onPc(const char* devicePath) {
    if (const char* rest = below(devicePath, CARD_SD))
        return folders.sd != nullptr ? z_str_merge(2, folders.sd, rest) : nullptr;
    if (const char* rest = below(devicePath, CARD_NAND))
        return folders.nand != nullptr ? z_str_merge(2, folders.nand, rest) : nullptr;
    return folders.rest != nullptr ? z_str_merge(2, folders.rest, devicePath) : nullptr;
}

char* card_valueOnPc(const char* value) {
    char* devicePath = card_valueDevicePath(value);
    char* pc = card_onPc(devicePath);
    free(devicePath);
    return pc;
}
