// STUB: Task menus.
#include "front.h"

