// The programs that INI files point to (their first usable path line), as
// Make INI files and the card's status need them: by identity, and by
// device and inode, so that a program reached through a bind mount or a
// second name is still known. A program named in other letters than the
// card holds counts as the device (FAT, blind to letter case) counts it.
#pragma once
#include <cstdint>

#include "byte_set.h"
#include "identity.h"
#include "walk.h"

// The known programs and how many INI files named one that is there.
struct KnownTargets {
    ByteSet identities;
    ByteSet files;
    int32_t good;
};

// No program known yet.
KnownTargets known_make();
// Releases the sets.
void known_free(KnownTargets* known);
// Takes the program an INI file's first usable path value names: known when
// it is there (in its own letters, or else in others); returns how its
// lookup ended (Unknown also for a place this machine cannot see).
Lookup known_add(KnownTargets* known, Identities* identities, const char* value);
// 1 when an INI file points at the program, by its identity or by its file.
int32_t known_has(const KnownTargets* known, const Program* program);
