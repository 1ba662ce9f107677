// STUB: Sheets from image files.
#include "zel_pack_blit.h"

