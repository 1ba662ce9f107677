// Math and fixed-point tables: the values that show their rounding, the
// relation between the tables, and the integer logarithm.
#include <gtest/gtest.h>

#include <cstdint>

#include "zel_pack_fix.h"
#include "zel_pack_math.h"

namespace {

// Checks the sine, cosine and integer-logarithm values against fixed expectations. The fixture
// fills the tables once through a static hook, and its tests only read them, so they can run in
// any order; the logarithm test uses no fixture.
class Tables : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        z__math_set();
        z__fix_set();
    }
};

TEST_F(Tables, FixedPointValues) {
    struct Case {
        const char* table;
        const int32_t* values;
        int index;
        int32_t expected;
    };
    // A full turn is 256 entries, so index 64 is a quarter turn. The fix12 values drop the
    // fraction toward zero, giving 4095 and -4095 at the peaks. The fix8 values equal fix12
    // shifted right by 4, which rounds down: -4095 / 16 = -255.9 becomes -256, while 4095 becomes
    // 255.
    const Case cases[] = {
        {"fix12 cos", z_fix12_Cos, 0, 4096},    {"fix8 cos", z_fix8_Cos, 0, 256},
        {"fix12 sin", z_fix12_Sin, 64, 4095},   {"fix8 sin", z_fix8_Sin, 64, 255},
        {"fix12 cos", z_fix12_Cos, 64, 0},      {"fix12 sin", z_fix12_Sin, 128, 0},
        {"fix12 sin", z_fix12_Sin, 192, -4095}, {"fix8 sin", z_fix8_Sin, 192, -256},
        {"fix12 cos", z_fix12_Cos, 128, -4095}, {"fix8 cos", z_fix8_Cos, 128, -256},
        {"fix12 sin", z_fix12_Sin, 32, 2896},   {"fix12 cos", z_fix12_Cos, 32, 2896},
        {"fix8 sin", z_fix8_Sin, 32, 181},      {"fix8 cos", z_fix8_Cos, 32, 181},
        {"fix8 sin", z_fix8_Sin, 1, 6},         {"fix8 sin", z_fix8_Sin, 255, -7},
        {"fix12 sin", z_fix12_Sin, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.values[c.index], c.expected) << c.table << "[" << c.index << "]";
}

// The single-precision angle puts a quarter turn just past pi/2.
TEST_F(Tables, QuarterTurnShowsSinglePrecisionAngle) {
    // The gap below 1 is about 1e-15, which only double-precision entries can hold; a float would
    // round to 1.
    EXPECT_LT(z_math_Sin[64], 1.0);
    EXPECT_GT(z_math_Sin[64], 0.9999999);
    EXPECT_LT(z_math_Cos[64], 0.0);
    EXPECT_GT(z_math_Cos[64], -1e-6);
    EXPECT_EQ(z_math_Cos[0], 1.0);
    EXPECT_EQ(z_math_Sin[0], 0.0);
}

TEST(MathLog2, IntegerPartOfLogarithm) {
    struct Case {
        int32_t x;
        int32_t expected;
    };
    // Results round down: 1023 lies between 512 and 1024, giving 9. Zero and negatives give 0, the
    // same as 1.
    const Case cases[] = {
        {0, 0},    {1, 0},     {2, 1},          {3, 1},  {4, 2},     {7, 2},
        {1023, 9}, {1024, 10}, {INT32_MAX, 30}, {-1, 0}, {-1024, 0}, {INT32_MIN, 0},
    };
    for (Case c : cases) EXPECT_EQ(z_math_log2(c.x), c.expected) << c.x;
}

}  // namespace
