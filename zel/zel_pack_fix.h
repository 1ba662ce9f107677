// Fixed-point trigonometry tables (12 and 8 fraction bits) derived from the
// double tables of the math module.
#pragma once
#include <cstdint>

extern int32_t z_fix12_Sin[256];
extern int32_t z_fix12_Cos[256];
extern int32_t z_fix8_Sin[256];
extern int32_t z_fix8_Cos[256];

void z__fix_set();
