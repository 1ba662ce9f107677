// STUB: Configuration file.
#include "zel_pack_conf.h"

void z__conf_set() {}
