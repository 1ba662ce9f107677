// STUB: Screen layout and console.
#include "gui.h"

