// The three task screens (iniWork, iniIcons, iniDelete, declared with the
// other states in states.h) and the location the make task searches.
#pragma once

#include "ini_format.h"

// The location chosen in the location menu, one of `locations`.
extern const Location* startPath;
