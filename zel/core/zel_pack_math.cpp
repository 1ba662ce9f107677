// Sine and cosine tables of 256 steps per turn, and the seed of the
// standard random generator, made once at start-up so that drawing code
// never calls the math library per pixel. The module owns the two tables.
#include "zel_pack_math.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

double z_math_Sin[256];
double z_math_Cos[256];

void z__math_set() {
    srand(static_cast<unsigned>(time(nullptr)));
    // The angle is formed in single precision (pi rounded to a float), so a
    // quarter turn lands slightly past pi/2; the fixed-point tables rely on
    // exactly this rounding.
    constexpr float kPi = 3.1415927f;
    constexpr float kStep = 1.0f / 128.0f;
    for (int i = 0; i < 256; i++) {
        float angle = static_cast<float>(i) * kPi * kStep;
        z_math_Sin[i] = sin(static_cast<double>(angle));
        z_math_Cos[i] = cos(static_cast<double>(angle));
    }
}

// Integer part of log2 for x >= 1; 0 for 0, 1 and, since halving a negative
// number never reaches 0, for every negative x.
int32_t z_math_log2(int32_t x) {
    if (x < 0) return 0;
    int32_t halvings = 0;
    for (x >>= 1; x != 0; x >>= 1) halvings++;
    return halvings;
}
