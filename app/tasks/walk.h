// The make task's walk: every program under a folder, depth first, each
// with its identity (identity.h).
#pragma once
#include <cstdint>

#include "identity.h"
#include "report.h"

// Called for each program met, with its name, its path as the walk built it
// (folder, "/", names) and its identity (null for a link to nothing);
// returns what the walk adds up.
using ProgramVisitor = int32_t (*)(void* context, const char* name, const char* path,
                                   const char* identity);

// Walks the folder depth first: a folder's own programs in alphabetical
// order, then its sub-folders, the last in alphabetical order first. Hidden
// entries are left out, a folder that cannot be listed is skipped, and each
// folder is entered once (by device and inode), so links that point back up
// the tree end. Returns the sum of the visitor's results.
// Each folder's listing is a slow step of the report.
int32_t walk_programs(Identities* identities, const char* folder, const Report* report,
                      ProgramVisitor visit, void* context);
