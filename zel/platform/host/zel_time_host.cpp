// STUB: Clock source on a PC.
#include "zel_platform.h"

