// Sine and cosine tables (256 steps per turn) and the random seed, made
// once at start-up so drawing code never calls the math library.
#pragma once
#include <cstdint>

extern double z_math_Sin[256];
extern double z_math_Cos[256];

void z__math_set();
int32_t z_math_log2(int32_t x);
