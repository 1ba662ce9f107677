// Fixed-point trigonometry tables (12 and 8 fraction bits) derived from the
// double tables of the math module.
#pragma once
#include <cstdint>

// z_math_Sin times 4096, truncated toward zero (4096 is 1.0).
extern int32_t z_fix12_Sin[256];
// z_math_Cos times 4096, truncated toward zero.
extern int32_t z_fix12_Cos[256];
// z_fix12_Sin shifted right by 4 (256 is 1.0).
extern int32_t z_fix8_Sin[256];
// z_fix12_Cos shifted right by 4.
extern int32_t z_fix8_Cos[256];

// Start hook: fills the four tables; runs after z__math_set.
void z__fix_set();
