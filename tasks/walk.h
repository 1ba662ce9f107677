// The make task's walk: every program under a folder, depth first, each
// with its identity (identity.h).
#pragma once
#include <cstdint>

#include "identity.h"
#include "report.h"

// One program the walk met: its name, its path as the walk built it
// (folder, "/", names), its identity and its place on this machine (both
// null for a link to nothing).
struct Program {
    const char* name;
    const char* path;
    const char* identity;
    const char* place;
};

// Called for each program met; returns what the walk adds up.
using ProgramVisitor = int32_t (*)(void* context, const Program* program);

// Walks the folder depth first: a folder's own programs in alphabetical
// order, then its sub-folders, the last in alphabetical order first. A
// program is an entry whose name ends in ".gpe" in any letters, as the
// device (FAT) sees it, on any card. Hidden entries are left out, a folder
// that cannot be listed is skipped, and each folder is entered once (by
// device and inode), so links that point back up the tree end; links are
// followed as the device follows them (identity.h). Returns the sum of the
// visitor's results. Each folder's listing is a slow step of the report.
int32_t walk_programs(Identities* identities, const char* folder, const Report* report,
                      ProgramVisitor visit, void* context);
