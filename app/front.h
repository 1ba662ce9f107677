// The task menu and the location menu, and the tool's six controls.
#pragma once

#include "zel_pack_input.h"

extern Input* controls[6];

void front();
void iniMake();
