// File identities: a path resolved one component at a time, as the kernel
// does, with every folder met kept in a cache (so the targets of many INI
// files in one game folder cost one lookup each for their own names), and
// each device's letter-case rule asked once. Owns the cache, its folder
// records and the device answers.
#include "identity.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "array.h"
#include "card.h"
#include "names.h"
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

// The visible names a folder lists ("." and ".." left out), or null when
// it cannot be listed; `count` receives how many.
char** listedNames(const char* folder, int32_t* count) {
    DIR* dir = opendir(folder[0] != '\0' ? folder : "/");
    *count = 0;
    if (dir == nullptr) return nullptr;
    char** names = nullptr;
    int32_t capacity = 0;
    while (const struct dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        array_room(&names, *count, &capacity);
        names[(*count)++] = z_str_dup(entry->d_name);
    }
    closedir(dir);
    return names;
}

void freeNames(char** names, int32_t count) {
    for (int32_t i = 0; i < count; i++) free(names[i]);
    free(names);
}

int32_t hasLetter(const char* name) {
    for (const char* c = name; *c != '\0'; c++)
        if (isLetter(*c)) return 1;
    return 0;
}

// The folder a path's last component lives in ("" for "/").
char* parentOf(const char* folder) {
    const char* slash = strrchr(folder, '/');
    return slash == nullptr ? z_str_dup("")
                            : z_str_sub(folder, 0, static_cast<int32_t>(slash - folder));
}

// Asks the file system holding `folder` whether it ignores letter case:
// a name the folder lists, with its letters' case flipped, must be found
// although the folder lists no entry of that spelling. The name comes from
// the listing, so it exists as spelled there (a FAT short name such as
// GAME is listed so on a PC although a path may spell it "game"). A folder
// without a lettered name asks its parent on the same device. Returns 1 or
// 0, or -1 when no folder of the device could answer. (Comparing inode
// numbers would not do: some user-space FAT drivers number each spelling
// apart, and a hard link shares the number.)
int32_t askIgnoresCase(const char* folder, uint64_t device) {
    for (char* at = z_str_dup(folder);;) {
        int32_t count = 0;
        char** names = listedNames(at, &count);
        int32_t answer = -1;
        for (int32_t i = 0; i < count && answer < 0; i++) {
            if (!hasLetter(names[i])) continue;
            char* other = z_str_dup(names[i]);
            for (char* c = other; *c != '\0'; c++) *c = flipped(*c);
            int32_t listed = 0;
            for (int32_t j = 0; j < count && !listed; j++) listed = strcmp(names[j], other) == 0;
            char* otherPath = z_str_merge(3, at, "/", other);
            struct stat status;
            answer = !listed && lstat(otherPath, &status) == 0;
            free(otherPath);
            free(other);
        }
        freeNames(names, count);
        struct stat status;
        char* parent = parentOf(at);
        const int32_t climb = answer < 0 && at[0] != '\0' &&
                              lstat(parent[0] != '\0' ? parent : "/", &status) == 0 &&
                              static_cast<uint64_t>(status.st_dev) == device;
        free(at);
        if (!climb) {
            free(parent);
            return answer;
        }
        at = parent;
    }
}

// The device's letter-case rule, asked in `folder` (on that device) when
// not known yet. A device no folder could answer for counts as heeding
// case, and is asked again next time.
int32_t ignoresCase(Identities* identities, uint64_t device, const char* folder) {
    for (int32_t i = 0; i < identities->deviceCount; i++)
        if (identities->devices[i].device == device) return identities->devices[i].ignoresCase;
    const int32_t answer = askIgnoresCase(folder, device);
    if (answer < 0) return 0;
    array_room(&identities->devices, identities->deviceCount, &identities->deviceCapacity);
    identities->devices[identities->deviceCount++] = {device, answer};
    return answer;
}

// 1 when the folder lists the name, in its own letters or, where the file
// system ignores case, in any.
int32_t listsName(const char* folder, const char* name, int32_t anyCase) {
    int32_t count = 0;
    char** names = listedNames(folder, &count);
    int32_t found = 0;
    for (int32_t i = 0; i < count && !found; i++) {
        if (!anyCase) {
            found = strcmp(names[i], name) == 0;
            continue;
        }
        const char* a = names[i];
        const char* b = name;
        while (*a != '\0' && names_lower(*a) == names_lower(*b)) a++, b++;
        found = *a == '\0' && *b == '\0';
    }
    freeNames(names, count);
    return found;
}

// A lookup that failed with this errno: nothing there, or not known.
Lookup failedLookup(int error) {
    return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG || error == ELOOP
               ? Lookup::Missing
               : Lookup::Unknown;
}

// One level of the path resolved so far: where it ends in the spelled path
// and in the identity, and the device of the folder it names.
struct Level {
    size_t spelled;
    size_t identity;
    uint64_t device;
};

// The levels of a path: the first kInlineLevels in the record itself (a
// card's paths are seldom deeper), the rest moved to a block of their own.
constexpr int32_t kInlineLevels = 24;

struct Levels {
    Level* levels;
    int32_t count;
    int32_t capacity;
    Level inlined[kInlineLevels];
};

void push(Levels* levels, Level level) {
    if (levels->count == levels->capacity) {
        const int32_t capacity = levels->capacity * 2;
        auto* grown =
            static_cast<Level*>(z_mem_alloc(sizeof(Level) * static_cast<size_t>(capacity)));
        memcpy(grown, levels->levels, sizeof(Level) * static_cast<size_t>(levels->count));
        if (levels->levels != levels->inlined) free(levels->levels);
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

// A name in lower case (ASCII letters), a new string.
char* lowered(const char* name) {
    char* text = z_str_dup(name);
    for (char* c = text; *c != '\0'; c++) *c = names_lower(*c);
    return text;
}

// The folder's names in lower case, each with the name as listed (the first
// in byte order where several differ in case only), listed once.
const ByteSet* lowerNamesOf(Identities* identities, const char* folder) {
    const size_t length = strlen(folder);
    auto* names = static_cast<ByteSet*>(byteSet_get(&identities->lowerNames, folder, length));
    if (names != nullptr) return names;
    names = static_cast<ByteSet*>(z_mem_alloc(sizeof(ByteSet)));
    *names = byteSet_make();
    int32_t count = 0;
    char** listed = listedNames(folder, &count);
    for (int32_t i = 0; i < count; i++) {
        char* key = lowered(listed[i]);
        auto* kept = static_cast<char*>(byteSet_get(names, key, strlen(key)));
        if (kept == nullptr || strcmp(listed[i], kept) < 0)
            byteSet_put(names, key, strlen(key),
                        byteSet_keep(names, listed[i], strlen(listed[i]) + 1));
        free(key);
    }
    freeNames(listed, count);
    byteSet_put(&identities->lowerNames, folder, length, names);
    return names;
}

void freeLowerNames(ByteSet* set) {
    for (size_t i = 0; i < set->capacity; i++) {
        auto* names = static_cast<ByteSet*>(set->slots[i].value);
        if (names == nullptr) continue;
        byteSet_free(names);
        free(names);
    }
    byteSet_free(set);
}

// The name the folder lists that differs from `name` in letter case only,
// or null.
const char* listedInAnyCase(Identities* identities, const char* folder, const char* name) {
    char* key = lowered(name);
    const auto* spelled =
        static_cast<const char*>(byteSet_get(lowerNamesOf(identities, folder), key, strlen(key)));
    free(key);
    return spelled;
}

}  // namespace

Identities identity_make() { return {byteSet_make(), nullptr, 0, 0, -1, byteSet_make()}; }

void identity_free(Identities* identities) {
    byteSet_free(&identities->folders);
    free(identities->devices);
    freeLowerNames(&identities->lowerNames);
    *identities = {};
}

namespace {

// Appends "/" and the name to an identity, the name folded when the
// folder's file system ignores case (as identity_ofEntry makes it).
void appendEntry(Identities* identities, Text* identity, const char* folder, uint64_t device,
                 const char* name) {
    const size_t at = identity->length + 1;
    append(identity, "/", 1);
    append(identity, name, strlen(name));
    if (hasLetter(name) && ignoresCase(identities, device, folder[0] != '\0' ? folder : "/")) {
        for (char* c = identity->bytes + at; *c != '\0'; c++) *c = names_lower(*c);
    }
}

// 1 when nothing but slashes follows `at` in the path.
int32_t lastComponent(const char* left, size_t at) {
    while (left[at] == '/') at++;
    return left[at] == '\0';
}

// A path being resolved: what is left of it from `at`, the path spelled
// so far and its identity, a level for each folder reached, the links
// followed, and the lookup's outcome so far.
struct Resolving {
    Identities* identities;
    char* left;
    size_t at;
    Text spelled;
    Text identity;
    Levels levels;
    int32_t links;
    Lookup lookup;
};

// ".." goes back one level (never above the root).
void goUp(Resolving* r) {
    if (r->levels.count > 1) r->levels.count--;
    const Level& top = r->levels.levels[r->levels.count - 1];
    cut(&r->spelled, top.spelled);
    cut(&r->identity, top.identity);
}

// A folder reached before under the spelled path: its identity from the
// cache. 0 when the cache does not know it.
int32_t fromCache(Resolving* r) {
    auto* known = static_cast<Folder*>(
        byteSet_get(&r->identities->folders, r->spelled.bytes, r->spelled.length));
    if (known == nullptr) return 0;
    cut(&r->identity, 0);
    append(&r->identity, known->identity, strlen(known->identity));
    push(&r->levels, {r->spelled.length, r->identity.length, known->device});
    return 1;
}

// A name that cannot be looked up ends the path: missing, or, when it is
// the last name and may not be looked up, there if its folder lists it
// (the device, which may look, would find it).
void lookupFailed(Resolving* r, size_t parentLength, uint64_t device, int error) {
    char* spelled = r->spelled.bytes;
    const char* name = spelled + parentLength + 1;
    spelled[parentLength] = '\0';
    const char* folder = spelled[0] != '\0' ? spelled : "/";
    r->lookup = failedLookup(error);
    if (error == EACCES && lastComponent(r->left, r->at) &&
        listsName(folder, name, ignoresCase(r->identities, device, folder))) {
        appendEntry(r->identities, &r->identity, spelled, device, name);
        r->lookup = Lookup::Found;
    }
    spelled[parentLength] = '/';
}

// A link: its target takes its place in what is left to resolve, from the
// top when it is absolute (at the place the device's path has on this
// machine). 0 when it cannot be read or too many links were followed.
int32_t followLink(Resolving* r, size_t parentLength) {
    char target[PATH_MAX];
    const ssize_t got = readlink(r->spelled.bytes, target, sizeof target - 1);
    if (got <= 0 || ++r->links > kMaxLinks) {
        r->lookup = got <= 0 ? failedLookup(errno) : Lookup::Missing;
        return 0;
    }
    target[got] = '\0';
    char* leadsTo = target[0] == '/' ? card_linkOnPc(target) : z_str_dup(target);
    char* rest = z_str_merge(3, leadsTo, "/", r->left + r->at);
    free(leadsTo);
    free(r->left);
    r->left = rest;
    r->at = 0;
    cut(&r->spelled, parentLength);
    if (target[0] == '/') {
        r->levels.count = 1;
        cut(&r->spelled, 0);
        cut(&r->identity, 0);
    }
    return 1;
}

// A name that is there and no link: a level of its own, and a folder is
// cached under its spelled path (the record and its identity live as long
// as the cache).
void enter(Resolving* r, size_t parentLength, uint64_t device, const struct stat& status) {
    char* spelled = r->spelled.bytes;
    spelled[parentLength] = '\0';
    appendEntry(r->identities, &r->identity, spelled, device, spelled + parentLength + 1);
    spelled[parentLength] = '/';
    push(&r->levels, {r->spelled.length, r->identity.length, static_cast<uint64_t>(status.st_dev)});
    if (!S_ISDIR(status.st_mode)) return;
    ByteSet* folders = &r->identities->folders;
    const Folder record = {
        static_cast<uint64_t>(status.st_dev),
        static_cast<char*>(byteSet_keep(folders, r->identity.bytes, r->identity.length + 1))};
    byteSet_put(folders, r->spelled.bytes, r->spelled.length,
                byteSet_keep(folders, &record, sizeof record));
}

// Takes the next name of what is left. 0 when the path ends there (its
// outcome in r->lookup).
int32_t takeName(Resolving* r) {
    while (r->left[r->at] == '/') r->at++;
    if (r->left[r->at] == '\0') return 0;
    const char* from = r->left + r->at;
    const char* end = strchr(from, '/');
    const size_t length = end != nullptr ? static_cast<size_t>(end - from) : strlen(from);
    r->at += length;
    if (length == 1 && from[0] == '.') return 1;
    if (length == 2 && from[0] == '.' && from[1] == '.') {
        goUp(r);
        return 1;
    }
    const uint64_t device = r->levels.levels[r->levels.count - 1].device;
    const size_t parentLength = r->spelled.length;
    append(&r->spelled, "/", 1);
    append(&r->spelled, from, length);
    if (fromCache(r)) return 1;
    struct stat status;
    if (lstat(r->spelled.bytes, &status) != 0) {
        lookupFailed(r, parentLength, device, errno);
        return 0;
    }
    if (S_ISLNK(status.st_mode)) return followLink(r, parentLength);
    // A name that is not a folder ends the path; anything after it cannot
    // be reached.
    if (!S_ISDIR(status.st_mode) && !lastComponent(r->left, r->at)) {
        r->lookup = Lookup::Missing;
        return 0;
    }
    enter(r, parentLength, device, status);
    return 1;
}

}  // namespace

// The path is consumed one name at a time (takeName). Every folder reached
// is cached under its spelled path, so a later path through it starts from
// the cache.
Resolved identity_resolve(Identities* identities, const char* path) {
    if (identities->rootDevice < 0) {
        struct stat status;
        if (lstat("/", &status) != 0) return {failedLookup(errno), nullptr, nullptr};
        identities->rootDevice = static_cast<int64_t>(status.st_dev);
    }
    // Set field by field: the inline levels need no clearing.
    Resolving r;
    r.identities = identities;
    r.at = 0;
    r.spelled = {};
    r.identity = {};
    r.links = 0;
    r.levels.levels = r.levels.inlined;
    r.levels.count = 0;
    r.levels.capacity = kInlineLevels;
    push(&r.levels, {0, 0, static_cast<uint64_t>(identities->rootDevice)});
    append(&r.spelled, "", 0);
    append(&r.identity, "", 0);
    r.left = absolute(path);
    r.lookup = Lookup::Found;
    while (takeName(&r)) {}
    free(r.left);
    if (r.levels.levels != r.levels.inlined) free(r.levels.levels);
    if (r.lookup != Lookup::Found) {
        free(r.identity.bytes);
        free(r.spelled.bytes);
        return {r.lookup, nullptr, nullptr};
    }
    if (r.identity.length == 0) append(&r.identity, "/", 1);
    if (r.spelled.length == 0) append(&r.spelled, "/", 1);
    return {Lookup::Found, r.identity.bytes, r.spelled.bytes};
}

void identity_freeResolved(Resolved* resolved) {
    free(resolved->identity);
    free(resolved->place);
    *resolved = {};
}

char* identity_of(Identities* identities, const char* path) {
    Resolved resolved = identity_resolve(identities, path);
    free(resolved.place);
    return resolved.identity;
}

// The folder's identity, "/", the name folded when the folder's file
// system ignores case.
char* identity_ofEntry(Identities* identities, const char* folder, const char* folderIdentity,
                       uint64_t device, const char* name) {
    // A block of just the identity's size: the walk keeps one for every
    // folder it has still to list.
    const size_t length = strlen(folderIdentity);
    const size_t capacity = length + 1 + strlen(name) + 1;
    Text identity = {static_cast<char*>(z_mem_alloc(capacity)), 0, capacity};
    append(&identity, folderIdentity, length);
    appendEntry(identities, &identity, folder, device, name);
    return identity.bytes;
}

int32_t identity_ignoresCase(Identities* identities, const char* folder) {
    struct stat status;
    if (stat(folder, &status) != 0) return 0;
    return ignoresCase(identities, static_cast<uint64_t>(status.st_dev), folder);
}

int32_t identity_deviceIgnoresCase(Identities* identities, const char* folder, uint64_t device) {
    return ignoresCase(identities, device, folder);
}

namespace {

// 1 when the first `end` bytes of the path name an entry that is there.
int32_t entryThere(char* path, size_t end) {
    const char kept = path[end];
    path[end] = '\0';
    struct stat status;
    const int32_t there = lstat(path, &status) == 0;
    path[end] = kept;
    return there;
}

// The search from the path's end, in place in `path` (a block of the
// caller's): a path that is there is taken as it is, else its folder is
// found first (most often it is there), then each name after it among its
// folder's names in other letters. A folder whose file system ignores case
// would have found the name already: there is none then. A name found in
// other letters has the same length (only ASCII letters fold), so it is
// written over the name given. 1 when the whole path was found.
int32_t spelledFrom(Identities* identities, char* path) {
    size_t length = strlen(path);
    // Up: the longest start of the path that is there, cut at a slash each
    // time (after the root's one slash: "/"); an empty name on the way
    // (a slash at the end) is never found.
    size_t end = length;
    while (!entryThere(path, end)) {
        const char* slash = static_cast<const char*>(memrchr(path, '/', end));
        if (slash == nullptr || static_cast<size_t>(slash - path) + 1 == end) return 0;
        end = slash == path ? 1 : static_cast<size_t>(slash - path);
    }
    // Down: each name after the folder found, in the folder's own letters.
    // The folder is the path up to `end`; a name after the root's slash
    // starts right at `end`.
    size_t folderEnd = end;
    while (folderEnd < length) {
        const size_t start = path[folderEnd] == '/' ? folderEnd + 1 : folderEnd;
        const char* slash = static_cast<const char*>(memchr(path + start, '/', length - start));
        size_t nameEnd = slash != nullptr ? static_cast<size_t>(slash - path) : length;
        const char keptFolder = path[folderEnd], keptName = path[nameEnd];
        const char* folder = start == folderEnd ? "/" : path;
        if (folder == path) path[folderEnd] = '\0';
        path[nameEnd] = '\0';
        struct stat status;
        const char* listed = nullptr;
        if (stat(folder, &status) == 0 && S_ISDIR(status.st_mode) &&
            !identity_deviceIgnoresCase(identities, folder, static_cast<uint64_t>(status.st_dev)))
            listed = listedInAnyCase(identities, folder, path + start);
        path[folderEnd] = keptFolder;
        path[nameEnd] = keptName;
        if (listed == nullptr || strlen(listed) != nameEnd - start) return 0;
        memcpy(path + start, listed, nameEnd - start);
        // A folder of exactly "/" is followed by the name alone: a path
        // that starts "//" loses one of them.
        if (folderEnd == 1 && start == 2 && path[0] == '/') {
            memmove(path + 1, path + 2, length - 1);
            length--;
            nameEnd--;
        }
        folderEnd = nameEnd;
    }
    return 1;
}

}  // namespace

char* identity_spelledInAnyCase(Identities* identities, const char* path) {
    char* whole = absolute(path);
    if (spelledFrom(identities, whole)) return whole;
    free(whole);
    return nullptr;
}
