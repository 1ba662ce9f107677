// STUB: Hardware hooks on a PC.
#include "zel_platform.h"

