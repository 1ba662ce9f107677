// STUB: File helpers.
#include "zel_pack_file.h"

