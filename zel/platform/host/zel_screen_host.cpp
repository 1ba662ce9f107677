// STUB: Tear fix on a PC.
#include "zel_platform.h"

