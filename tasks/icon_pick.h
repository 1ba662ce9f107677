// Which image of a program's folder is its icon, one rule for Find missing
// icons (the image it appends) and Make INI files (the image a new INI file
// names): the image with the program's own name, else, for a program alone
// in its folder, the folder's first image that is not named after another
// program. An image is usable by one test only, the same for an icon named
// already and for one to pick, so an icon once named is never added again.
#pragma once
#include <cstdint>

#include "identity.h"
#include "report.h"

// 1 when the image at the path is usable: there, links followed as the
// device follows them, and it can be opened for reading (which a link to
// nothing, or an image another user may not read, cannot).
int32_t icon_usable(Identities* identities, const char* path);
// The name of the image in the folder (its place on this machine) that is
// the icon of the program of file name `program`, as a new string; null
// when there is none. Listing the folder is a slow step of the report.
char* icon_pick(Identities* identities, const Report* report, const char* folder,
                const char* program);
