// STUB: Input.
#include "zel_pack_input.h"

void z__input_set() {}
void z__input_free() {}
