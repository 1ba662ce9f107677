// Fixed-point sine and cosine tables with 12 and 8 fraction bits, derived
// once at start-up from the math module's double tables (which must be
// filled first). The module owns the four tables.
#include "zel_pack_fix.h"

#include "zel_pack_math.h"

int32_t z_fix12_Sin[256];
int32_t z_fix12_Cos[256];
int32_t z_fix8_Sin[256];
int32_t z_fix8_Cos[256];

void z__fix_set() {
    for (int i = 0; i < 256; i++) {
        // Conversion truncates toward zero; the right shift then floors
        // negative values, so the 8-bit tables are not simply rounded.
        z_fix12_Sin[i] = static_cast<int32_t>(z_math_Sin[i] * 4096.0);
        z_fix12_Cos[i] = static_cast<int32_t>(z_math_Cos[i] * 4096.0);
        z_fix8_Sin[i] = z_fix12_Sin[i] >> 4;
        z_fix8_Cos[i] = z_fix12_Cos[i] >> 4;
    }
}
