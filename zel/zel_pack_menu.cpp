// STUB: Menu widget.
#include "zel_pack_menu.h"

