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
#include "names.h"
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

// One visible entry of a listing: where its name starts in the listing's
// block of names, and the kind the listing gave.
struct Entry {
    size_t name;
    unsigned char type;
};

// A folder's visible entries, their names one after another (each with
// its NUL) in one block: a listing costs a few allocations, not one a name.
struct Listing {
    Entry* entries;
    int32_t count;
    int32_t capacity;
    char* names;
    size_t length;
    size_t room;
};

void addEntry(Listing* listing, const char* name, unsigned char type) {
    const size_t size = strlen(name) + 1;
    if (listing->length + size > listing->room) {
        size_t room = listing->room > 0 ? listing->room * 2 : 256;
        while (room < listing->length + size) room *= 2;
        auto* names = static_cast<char*>(z_mem_alloc(room));
        if (listing->length > 0) memcpy(names, listing->names, listing->length);
        free(listing->names);
        listing->names = names;
        listing->room = room;
    }
    memcpy(listing->names + listing->length, name, size);
    array_room(&listing->entries, listing->count, &listing->capacity);
    listing->entries[listing->count++] = {listing->length, type};
    listing->length += size;
}

const char* nameOf(const Listing& listing, const Entry& entry) {
    return listing.names + entry.name;
}

// The visible entries of an open folder in byte order of their names, as
// the listings of the other tasks give them.
Listing readEntries(DIR* dir) {
    Listing listing = {};
    while (const struct dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '\0' || entry->d_name[0] == '.') continue;
        addEntry(&listing, entry->d_name, entry->d_type);
    }
    array_sort(listing.entries, listing.count, [&listing](const Entry& a, const Entry& b) {
        return strcmp(nameOf(listing, a), nameOf(listing, b)) < 0;
    });
    return listing;
}

void freeListing(Listing* listing) {
    free(listing->entries);
    free(listing->names);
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

// A growing path: a folder's path and, while an entry is taken, "/" and
// the entry's name after it.
struct PathText {
    char* bytes;
    size_t length;
    size_t room;
};

// Sets the text to folder + "/" + name.
void setPath(PathText* text, const char* folder, const char* name) {
    const size_t folderLength = strlen(folder);
    const size_t nameLength = strlen(name);
    const size_t length = folderLength + 1 + nameLength;
    if (length + 1 > text->room) {
        size_t room = text->room > 0 ? text->room * 2 : 256;
        while (room < length + 1) room *= 2;
        free(text->bytes);
        text->bytes = static_cast<char*>(z_mem_alloc(room));
        text->room = room;
    }
    memcpy(text->bytes, folder, folderLength);
    text->bytes[folderLength] = '/';
    memcpy(text->bytes + folderLength + 1, name, nameLength + 1);
    text->length = length;
}

struct Walk {
    Identities* identities;
    const Report* report;
    List* stack;
    ByteSet entered;
    ProgramVisitor visit;
    void* context;
    // The entry being taken: its path as the walk builds it and its place,
    // reused from entry to entry; a folder keeps copies on the stack.
    PathText path;
    PathText place;
};

// The device takes a program's ending in any letters (WOLF3D.GPE), as FAT
// does, and so does the walk on any card: a copy of a card on a file
// system that tells case apart holds the same programs.
int32_t isProgram(const char* name) { return names_endsWith(name, GPE_ENDING, 1); }

// One entry of a listed folder: a sub-folder goes onto the front of the
// stack, a program is visited at once, anything else is passed by without
// a string made for it. A link is looked up on the device's terms and its
// place is where the walk goes on.
int32_t takeEntry(Walk* walk, const Pending* folder, uint64_t device, const char* name,
                  unsigned char listed) {
    unsigned char type = listed;
    if (type == DT_UNKNOWN) {
        setPath(&walk->place, folder->place, name);
        type = lookUpType(walk->place.bytes);
    }
    if (type != DT_DIR && type != DT_LNK && !isProgram(name)) return 0;
    setPath(&walk->path, folder->path, name);
    setPath(&walk->place, folder->place, name);
    char* identity = nullptr;
    char* place = nullptr;
    const char* programPlace = walk->place.bytes;
    if (type == DT_LNK) {
        Resolved resolved = identity_resolve(walk->identities, walk->place.bytes);
        identity = resolved.identity;
        place = resolved.place;
        programPlace = place;
        type = place != nullptr && isFolder(place) ? DT_DIR : DT_REG;
    } else {
        identity =
            identity_ofEntry(walk->identities, folder->place, folder->identity, device, name);
    }
    if (type == DT_DIR) {
        if (place == nullptr) place = z_str_dup(walk->place.bytes);
        z_list_addFirst(walk->stack, makePending(z_str_dup(walk->path.bytes), identity, place));
        return 0;
    }
    int32_t sum = 0;
    if (isProgram(name)) {
        const Program program = {name, walk->path.bytes, identity, programPlace};
        sum = walk->visit(walk->context, &program);
    }
    free(identity);
    free(place);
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
    Listing listing = readEntries(dir);
    closedir(dir);
    int32_t sum = 0;
    for (int32_t i = 0; i < listing.count; i++) {
        const Entry& entry = listing.entries[i];
        sum += takeEntry(walk, folder, id[0], nameOf(listing, entry), entry.type);
    }
    freeListing(&listing);
    return sum;
}

}  // namespace

int32_t walk_programs(Identities* identities, const char* folder, const Report* report,
                      ProgramVisitor visit, void* context) {
    Resolved root = identity_resolve(identities, folder);
    if (root.lookup != Lookup::Found) return 0;
    Walk walk = {identities, report, z_list_set(), byteSet_make(), visit, context, {}, {}};
    z_list_addFirst(walk.stack, makePending(z_str_dup(folder), root.identity, root.place));
    int32_t sum = 0;
    while (walk.stack->items > 0) {
        auto* pending = static_cast<Pending*>(z_list_pop(walk.stack));
        sum += searchFolder(&walk, pending);
        freePending(pending);
    }
    z_list_free(walk.stack);
    byteSet_free(&walk.entered);
    free(walk.path.bytes);
    free(walk.place.bytes);
    return sum;
}
