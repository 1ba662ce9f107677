// Sine and cosine tables (256 steps per turn) and the random seed, made
// once at start-up so drawing code never calls the math library.
#pragma once
#include <cstdint>

// Sine of the angle i * pi / 128, for i 0..255.
extern double z_math_Sin[256];
// Cosine of the angle i * pi / 128.
extern double z_math_Cos[256];

// Start hook: seeds rand() from the time in seconds and fills both tables.
void z__math_set();
// The integer part of log2(x) for x >= 1; 0 for 0, 1 and negative x.
int32_t z_math_log2(int32_t x);
