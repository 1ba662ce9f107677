// Which file a path names, as a string that two paths share exactly when
// they reach the same file: every symbolic link resolved (so links and
// mount points in the prefix or on the card change nothing), ".", ".." and
// repeated slashes gone, and the letters of every name folded to lower case
// where the file system holding it ignores letter case (FAT). Whether a
// file system ignores case is asked of the file system itself, once per
// device, with a name its own listing gave, looked up with its letters'
// case flipped. A link that leads to an absolute path means the device's
// path wherever that path is on this machine (card.h).
#pragma once
#include <cstdint>

#include "byte_set.h"

// One device's answer to the letter-case question.
struct DeviceCase {
    uint64_t device;
    int32_t ignoresCase;
};

// What the identities of one task run share: the folders resolved so far
// (path as spelled -> device and identity) and the devices asked.
struct Identities {
    ByteSet folders;
    DeviceCase* devices;
    int32_t deviceCount;
    int32_t deviceCapacity;
    int64_t rootDevice;  // the device of "/", -1 until asked
    // The folders listed to find names in other letters: folder -> a set of
    // its names in lower case, each with the name as listed.
    ByteSet lowerNames;
};

// How looking a path up ended.
enum class Lookup : int32_t {
    Found,  // the file is there
    Missing,  // nothing is there: the device would not find it either
    Unknown,  // this machine may not look (no permission, an I/O error)
};

// The file a path names: how the lookup ended and, when found, the file's
// identity and its place on this machine (the path with every link replaced
// by where it leads, as spelled on the way: it opens the file without
// following any link). Both strings owned, null unless found.
struct Resolved {
    Lookup lookup;
    char* identity;
    char* place;
};

// An empty cache.
Identities identity_make();
// Releases the cache.
void identity_free(Identities* identities);
// Looks the path up (relative paths start at the working folder).
Resolved identity_resolve(Identities* identities, const char* path);
// Releases a lookup's strings.
void identity_freeResolved(Resolved* resolved);
// The identity of the file a path names, as a new string; null when it is
// not found.
char* identity_of(Identities* identities, const char* path);
// The identity of the entry `name` that a listing of `folder` gave, when
// the folder's identity and device are known and the entry is no link: no
// file is looked up, except to ask its device about letter case once. A
// new string.
char* identity_ofEntry(Identities* identities, const char* folder, const char* folderIdentity,
                       uint64_t device, const char* name);
// 1 when the file system holding the folder ignores letter case in the
// names inside it.
int32_t identity_ignoresCase(Identities* identities, const char* folder);
// The same for a folder whose device is known (no lookup once asked).
int32_t identity_deviceIgnoresCase(Identities* identities, const char* folder, uint64_t device);
// A path that is not there, as a FAT card (blind to letter case) would find
// it: each name that is not there in its own letters replaced by a name of
// its folder that differs in letter case only (each folder listed once a
// cache). A new string, absolute (relative paths start at the working
// folder), or null when some name is not there in any letters, or its
// folder's file system ignores case already.
char* identity_spelledInAnyCase(Identities* identities, const char* path);
