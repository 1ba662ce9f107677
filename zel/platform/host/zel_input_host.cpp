// STUB: Keyboard buttons on a PC.
#include "zel_platform.h"

