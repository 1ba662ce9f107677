// STUB: Tear fix on the GP2X Wiz.
#include "zel_platform.h"

