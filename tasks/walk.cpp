// The depth-first walk over a folder tree: a stack of folders still to
// list (new ones pushed at the front, the next taken from the front) and
// the set of folders entered so far. A folder is read once, and the kind of
// each entry comes with the listing wherever the file system gives it, so
// an entry costs no lookup of its own unless it is a link. Owns the stack
// and the set while it runs.
#include "walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "array.h"
#include "byte_set.h"
#include "ini_format.h"
#include "zel_pack_list.h"
#include "zel_pack_mem.h"
#include "zel_pack_str.h"

namespace {

// A folder still to list: its path as the walk built it, its identity and
// its place on this machine (where it is listed).
struct Pending {
    char* path;
    char* identity;
    char* place;
};

Pending* makePending(char* path, char* identity, char* place) {
    auto* pending = static_cast<Pending*>(z_mem_alloc(sizeof(Pending)));
    *pending = {path, identity, place};
    return pending;
}

void freePending(Pending* pending) {
    free(pending->path);
    free(pending->identity);
    free(pending->place);
    free(pending);
}

// One visible entry of a listing: its name and the kind the listing gave.
struct Entry {
    char* name;
    unsigned char type;
};

int compareEntries(const void* a, const void* b) {
    return strcmp(static_cast<const Entry*>(a)->name, static_cast<const Entry*>(b)->name);
}

// The visible entries of an open folder in byte order of their names, as
// the listings of the other tasks give them.
Entry* readEntries(DIR* dir, int32_t* count) {
    Entry* entries = nullptr;
    int32_t capacity = 0;
    *count = 0;
    while (const struct dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '\0' || entry->d_name[0] == '.') continue;
        array_room(&entries, *count, &capacity);
        entries[(*count)++] = {z_str_dup(entry->d_name), entry->d_type};
    }
    if (*count > 1) qsort(entries, static_cast<size_t>(*count), sizeof(Entry), compareEntries);
    return entries;
}

// The kind of an entry the listing did not tell: a folder, a link or
// anything else.
unsigned char lookUpType(const char* path) {
    struct stat status;
    if (lstat(path, &status) != 0) return DT_UNKNOWN;
    if (S_ISLNK(status.st_mode)) return DT_LNK;
    return S_ISDIR(status.st_mode) ? DT_DIR : DT_REG;
}

int32_t isFolder(const char* path) {
    struct stat status;
    return stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

struct Walk {
    Identities* identities;
    const Report* report;
    List* stack;
    ByteSet entered;
    ProgramVisitor visit;
    void* context;
};

// One entry of a listed folder: a sub-folder goes onto the front of the
// stack, a program is visited at once. A link is looked up on the device's
// terms and its place is where the walk goes on.
int32_t takeEntry(Walk* walk, const Pending* folder, uint64_t device, const Entry& entry) {
    char* path = z_str_merge(3, folder->path, "/", entry.name);
    char* place = z_str_merge(3, folder->place, "/", entry.name);
    unsigned char type = entry.type == DT_UNKNOWN ? lookUpType(place) : entry.type;
    char* identity = nullptr;
    if (type == DT_LNK) {
        Resolved resolved = identity_resolve(walk->identities, place);
        free(place);
        identity = resolved.identity;
        place = resolved.place;
        type = place != nullptr && isFolder(place) ? DT_DIR : DT_REG;
    } else {
        identity =
            identity_ofEntry(walk->identities, folder->place, folder->identity, device, entry.name);
    }
    if (type == DT_DIR) {
        z_list_addFirst(walk->stack, makePending(path, identity, place));
        return 0;
    }
    int32_t sum = 0;
    // The device, on FAT, takes the ending in any letters (WOLF3D.GPE),
    // and so does the walk on any card: a copy of a card on a file system
    // that tells case apart holds the same programs.
    if (names_endsWith(entry.name, GPE_ENDING, 1)) {
        const Program program = {entry.name, path, identity, place};
        sum = walk->visit(walk->context, &program);
    }
    free(identity);
    free(place);
    free(path);
    return sum;
}

// Lists one folder the first time it is met.
int32_t searchFolder(Walk* walk, const Pending* folder) {
    report_slowStep(walk->report);
    DIR* dir = opendir(folder->place);
    if (dir == nullptr) return 0;
    struct stat status;
    if (fstat(dirfd(dir), &status) != 0) {
        closedir(dir);
        return 0;
    }
    const uint64_t id[2] = {static_cast<uint64_t>(status.st_dev),
                            static_cast<uint64_t>(status.st_ino)};
    if (!byteSet_add(&walk->entered, id, sizeof id)) {
        closedir(dir);
        return 0;
    }
    int32_t count = 0;
    Entry* entries = readEntries(dir, &count);
    closedir(dir);
    int32_t sum = 0;
    for (int32_t i = 0; i < count; i++) {
        sum += takeEntry(walk, folder, id[0], entries[i]);
        free(entries[i].name);
    }
    free(entries);
    return sum;
}

}  // namespace

int32_t walk_programs(Identities* identities, const char* folder, const Report* report,
                      ProgramVisitor visit, void* context) {
    Resolved root = identity_resolve(identities, folder);
    if (root.lookup != Lookup::Found) return 0;
    Walk walk = {identities, report, z_list_set(), byteSet_make(), visit, context};
    z_list_addFirst(walk.stack, makePending(z_str_dup(folder), root.identity, root.place));
    int32_t sum = 0;
    while (walk.stack->items > 0) {
        auto* pending = static_cast<Pending*>(z_list_pop(walk.stack));
        sum += searchFolder(&walk, pending);
        freePending(pending);
    }
    z_list_free(walk.stack);
    byteSet_free(&walk.entered);
    return sum;
}
