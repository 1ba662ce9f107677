// STUB: Clock source on the GP2X Wiz.
#include "zel_platform.h"

