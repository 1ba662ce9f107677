// STUB: No extra buttons on the GP2X Wiz.
#include "zel_platform.h"

