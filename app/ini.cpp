// STUB: INI files and tasks.
#include "ini.h"

