// STUB: the tool's settings hook and opening hook.
#include "zel.h"

void zel() {}
void Main() {}
