// STUB: Start-up and shut-down states.
#include "load.h"

