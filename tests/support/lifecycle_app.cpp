// STUB: stand-in application for lifecycle tests.
#include "zel.h"
void zel() {}
void Main() {}
