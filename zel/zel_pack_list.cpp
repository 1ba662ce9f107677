// STUB: Linked list.
#include "zel_pack_list.h"

