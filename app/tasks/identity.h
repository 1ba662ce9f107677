// Which file a path names, as a string that two paths share exactly when
// they reach the same file: every symbolic link resolved (so links and
// mount points in the prefix or on the card change nothing), ".", ".." and
// repeated slashes gone, and the letters of every name folded to lower case
// where the file system holding it ignores letter case (FAT). Whether a
// file system ignores case is asked of the file system itself, once per
// device, by looking a name up with its letters' case flipped.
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
};

// An empty cache.
Identities identities_make();
// Releases the cache.
void identities_free(Identities* identities);
// The identity of the file a path names (relative paths start at the
// working folder), as a new string; null when the file does not exist.
char* identity_of(Identities* identities, const char* path);
// The identity of the entry `name` that a listing of `folder` gave, when
// the folder's identity and device are known and the entry is no link: no
// file is looked up, except to ask its device about letter case once. A
// new string.
char* identity_ofEntry(Identities* identities, const char* folder, const char* folderIdentity,
                       uint64_t device, const char* name);
