// File identities: a path resolved one component at a time, as the kernel
// does, with every folder met kept in a cache (so the targets of many INI
// files in one game folder cost one lookup each for their own names), and
// each device's letter-case rule asked once. Owns the cache, its folder
// records and the device answers.
#include "identity.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "zel_pack_mem.h"
#include "zel_pack_str.h"

namespace {

// Links followed in one resolution before it counts as a loop (the
// kernel's own limit).
constexpr int32_t kMaxLinks = 40;
constexpr int32_t kUnknown = -1;

// A folder met while resolving: its device and its identity.
struct Folder {
    uint64_t device;
    char* identity;
};

// A growing text.
struct Text {
    char* bytes;
    size_t length;
    size_t capacity;
};

void reserve(Text* text, size_t more) {
    if (text->length + more + 1 <= text->capacity) return;
    size_t capacity = text->capacity == 0 ? 256 : text->capacity;
    while (capacity < text->length + more + 1) capacity *= 2;
    auto* bytes = static_cast<char*>(z_mem_alloc(capacity));
    if (text->length > 0) memcpy(bytes, text->bytes, text->length);
    free(text->bytes);
    text->bytes = bytes;
    text->capacity = capacity;
}

void append(Text* text, const char* bytes, size_t length) {
    reserve(text, length);
    memcpy(text->bytes + text->length, bytes, length);
    text->length += length;
    text->bytes[text->length] = '\0';
}

void cut(Text* text, size_t length) {
    text->length = length;
    if (text->bytes != nullptr) text->bytes[length] = '\0';
}

int32_t isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char flipped(char c) {
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    return c;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// 1 when the folder lists an entry of exactly this name.
int32_t listsExactly(const char* folder, const char* name) {
    DIR* dir = opendir(folder[0] != '\0' ? folder : "/");
    if (dir == nullptr) return 0;
    int32_t found = 0;
    while (const struct dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, name) == 0) {
            found = 1;
            break;
        }
    }
    closedir(dir);
    return found;
}

// Asks the file system holding `folder` whether it ignores letter case,
// using `name`, an existing entry with a letter in it: the name with its
// letters' case flipped must be found although the folder lists no entry of
// that spelling. (Comparing inode numbers would not do: some user-space FAT
// drivers number each spelling apart, and a hard link shares the number.)
int32_t askIgnoresCase(const char* folder, const char* name) {
    char* other = z_str_dup(name);
    for (char* c = other; *c != '\0'; c++) *c = flipped(*c);
    char* otherPath = z_str_merge(3, folder, "/", other);
    struct stat status;
    const int32_t ignores = lstat(otherPath, &status) == 0 && !listsExactly(folder, other);
    free(otherPath);
    free(other);
    return ignores;
}

// The device's letter-case rule, asked with this entry when not known yet;
// a name without letters cannot ask, and needs no answer.
int32_t ignoresCase(Identities* identities, uint64_t device, const char* folder, const char* name) {
    for (int32_t i = 0; i < identities->deviceCount; i++)
        if (identities->devices[i].device == device) return identities->devices[i].ignoresCase;
    int32_t hasLetter = 0;
    for (const char* c = name; *c != '\0'; c++) hasLetter |= isLetter(*c);
    if (!hasLetter) return 0;
    if (identities->deviceCount == identities->deviceCapacity) {
        const int32_t capacity = identities->deviceCapacity * 2 + 4;
        auto* devices = static_cast<DeviceCase*>(z_mem_alloc(sizeof(DeviceCase) * capacity));
        if (identities->deviceCount > 0)
            memcpy(devices, identities->devices, sizeof(DeviceCase) * identities->deviceCount);
        free(identities->devices);
        identities->devices = devices;
        identities->deviceCapacity = capacity;
    }
    const int32_t answer = askIgnoresCase(folder, name);
    identities->devices[identities->deviceCount++] = {device, answer};
    return answer;
}

// One level of the path resolved so far: where it ends in the spelled path
// and in the identity, and the device of the folder it names.
struct Level {
    size_t spelled;
    size_t identity;
    uint64_t device;
};

struct Levels {
    Level* levels;
    int32_t count;
    int32_t capacity;
};

void push(Levels* levels, Level level) {
    if (levels->count == levels->capacity) {
        const int32_t capacity = levels->capacity * 2 + 16;
        auto* grown = static_cast<Level*>(z_mem_alloc(sizeof(Level) * capacity));
        if (levels->count > 0) memcpy(grown, levels->levels, sizeof(Level) * levels->count);
        free(levels->levels);
        levels->levels = grown;
        levels->capacity = capacity;
    }
    levels->levels[levels->count++] = level;
}

// The path to resolve, absolute: relative paths start at the working folder.
char* absolute(const char* path) {
    if (path[0] == '/') return z_str_dup(path);
    char here[PATH_MAX];
    if (getcwd(here, sizeof here) == nullptr) return z_str_dup(path);
    return z_str_merge(3, here, "/", path);
}

}  // namespace

Identities identities_make() { return {byteSet_make(), nullptr, 0, 0, -1}; }

void identities_free(Identities* identities) {
    for (size_t i = 0; i < identities->folders.capacity; i++) {
        auto* folder = static_cast<Folder*>(identities->folders.slots[i].value);
        if (folder == nullptr) continue;
        free(folder->identity);
        free(folder);
    }
    byteSet_free(&identities->folders);
    free(identities->devices);
    *identities = {};
}

// The path is consumed one component at a time. A link's target takes the
// link's place in what is left to resolve (from the top when it is
// absolute); ".." goes back one level. Every folder reached is cached under
// its spelled path, so a later path through it starts from the cache.
char* identity_of(Identities* identities, const char* path) {
    struct stat status;
    if (identities->rootDevice < 0) {
        if (lstat("/", &status) != 0) return nullptr;
        identities->rootDevice = static_cast<int64_t>(status.st_dev);
    }
    Levels levels = {};
    push(&levels, {0, 0, static_cast<uint64_t>(identities->rootDevice)});
    Text spelled = {}, identity = {};
    append(&spelled, "", 0);
    append(&identity, "", 0);
    char* left = absolute(path);
    int32_t links = 0;
    int32_t found = 1;
    size_t at = 0;
    while (found && left[at] != '\0') {
        while (left[at] == '/') at++;
        if (left[at] == '\0') break;
        const char* from = left + at;
        const char* end = strchr(from, '/');
        const size_t length = end != nullptr ? static_cast<size_t>(end - from) : strlen(from);
        at += length;
        if (length == 1 && from[0] == '.') continue;
        if (length == 2 && from[0] == '.' && from[1] == '.') {
            if (levels.count > 1) levels.count--;
            cut(&spelled, levels.levels[levels.count - 1].spelled);
            cut(&identity, levels.levels[levels.count - 1].identity);
            continue;
        }
        const Level top = levels.levels[levels.count - 1];
        const size_t parentLength = spelled.length;
        append(&spelled, "/", 1);
        append(&spelled, from, length);
        if (auto* known = static_cast<Folder*>(
                byteSet_get(&identities->folders, spelled.bytes, spelled.length))) {
            cut(&identity, 0);
            append(&identity, known->identity, strlen(known->identity));
            push(&levels, {spelled.length, identity.length, known->device});
            continue;
        }
        if (lstat(spelled.bytes, &status) != 0) {
            found = 0;
            break;
        }
        if (S_ISLNK(status.st_mode)) {
            char target[PATH_MAX];
            const ssize_t got = readlink(spelled.bytes, target, sizeof target - 1);
            if (got <= 0 || ++links > kMaxLinks) {
                found = 0;
                break;
            }
            target[got] = '\0';
            char* rest = z_str_merge(3, target, "/", left + at);
            free(left);
            left = rest;
            at = 0;
            cut(&spelled, parentLength);
            if (target[0] == '/') {
                levels.count = 1;
                cut(&spelled, 0);
                cut(&identity, 0);
            }
            continue;
        }
        // A name that is not a folder ends the path; anything after it
        // cannot be reached.
        if (!S_ISDIR(status.st_mode)) {
            size_t after = at;
            while (left[after] == '/') after++;
            if (left[after] != '\0') {
                found = 0;
                break;
            }
        }
        spelled.bytes[parentLength] = '\0';
        const char* folder = spelled.bytes;
        char* name = z_str_sub(from, 0, static_cast<int32_t>(length));
        char* own = identity_ofEntry(identities, folder, identity.bytes, top.device, name);
        spelled.bytes[parentLength] = '/';
        free(name);
        cut(&identity, 0);
        append(&identity, own, strlen(own));
        free(own);
        push(&levels, {spelled.length, identity.length, static_cast<uint64_t>(status.st_dev)});
        if (S_ISDIR(status.st_mode)) {
            auto* record = static_cast<Folder*>(z_mem_alloc(sizeof(Folder)));
            *record = {static_cast<uint64_t>(status.st_dev), z_str_dup(identity.bytes)};
            byteSet_put(&identities->folders, spelled.bytes, spelled.length, record);
        }
    }
    free(left);
    free(spelled.bytes);
    free(levels.levels);
    if (!found) {
        free(identity.bytes);
        return nullptr;
    }
    if (identity.length == 0) append(&identity, "/", 1);
    return identity.bytes;
}

// The folder's identity, "/", the name folded when the folder's file
// system ignores case.
char* identity_ofEntry(Identities* identities, const char* folder, const char* folderIdentity,
                       uint64_t device, const char* name) {
    char* identity = z_str_merge(3, folderIdentity, "/", name);
    if (ignoresCase(identities, device, folder, name)) {
        for (char* c = identity + strlen(folderIdentity) + 1; *c != '\0'; c++) *c = lower(*c);
    }
    return identity;
}
