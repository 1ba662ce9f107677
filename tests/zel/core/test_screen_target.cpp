// The SDL-free side of the screen: render targets and their reset, the
// volume overlay drawn into the current target, the tear fix's rotated copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "zel_pack_screen.h"

namespace {

class TargetTest : public ::testing::Test {
protected:
    void SetUp() override { z__screen_setHome(home.data(), 320, 240); }

    std::vector<Pixel> home = std::vector<Pixel>(320 * 240);
    std::vector<Pixel> sprite = std::vector<Pixel>(16 * 8);
};

void expectTarget(const Pixel* pixels, int32_t width, int32_t height) {
    EXPECT_EQ(z_pixels, pixels);
    EXPECT_EQ(z_width, width);
    EXPECT_EQ(z_height, height);
}

TEST_F(TargetTest, SetTargetRedirectsAndResetReturnsHome) {
    z_screen_setTarget(sprite.data(), 16, 8);
    expectTarget(sprite.data(), 16, 8);
    z_screen_resetTarget();
    expectTarget(home.data(), 320, 240);
}

TEST_F(TargetTest, ResetWithoutSetKeepsTheScreen) {
    z_screen_resetTarget();
    expectTarget(home.data(), 320, 240);
}

TEST_F(TargetTest, TargetsDoNotNest) {
    std::vector<Pixel> other(4 * 4);
    z_screen_setTarget(sprite.data(), 16, 8);
    z_screen_setTarget(other.data(), 4, 4);
    z_screen_resetTarget();
    expectTarget(home.data(), 320, 240);
}

TEST_F(TargetTest, SwitchFullMakesTheCurrentPixelsHomeButKeepsTheSize) {
    z_screen_setTarget(sprite.data(), 16, 8);
    z__screen_switchFull();
    z_screen_setTarget(home.data(), 1, 1);
    z_screen_resetTarget();
    expectTarget(sprite.data(), 320, 240);
}

// The overlay's box: border rows 180 and 197 and column 133, black inside,
// the bar on rows 186..192 from column 0 to the volume; nothing beside it.
TEST_F(TargetTest, VolumeOverlayDrawsItsBoxAndBarIntoTheTarget) {
    constexpr Pixel kUntouched = 0x1234, kBorder = 0xFCED, kBar = 0xFAA0;
    std::fill(home.begin(), home.end(), kUntouched);
    z_screen_drawVolume(64);
    struct Spot {
        int32_t x, y;
        Pixel expected;
    };
    constexpr Spot kSpots[] = {
        {0, 180, kBorder},    {133, 180, kBorder}, {0, 197, kBorder},      {133, 190, kBorder},
        {0, 181, 0},          {132, 196, 0},       {65, 186, 0},           {0, 186, kBar},
        {64, 192, kBar},      {64, 193, 0},        {134, 190, kUntouched}, {0, 179, kUntouched},
        {0, 198, kUntouched},
    };
    for (const Spot& spot : kSpots)
        EXPECT_EQ(home[spot.y * 320 + spot.x], spot.expected) << spot.x << "," << spot.y;
    // Drawn into a redirected target, it leaves the screen alone.
    std::fill(home.begin(), home.end(), kUntouched);
    std::vector<Pixel> big(320 * 240, kUntouched);
    z_screen_setTarget(big.data(), 320, 240);
    z_screen_drawVolume(0);
    z_screen_resetTarget();
    EXPECT_EQ(std::count(home.begin(), home.end(), kUntouched), 320 * 240);
    EXPECT_EQ(big[186 * 320], kBar);
    EXPECT_EQ(big[186 * 320 + 1], 0);
}

TEST(RotateCopy, FramePixelGoesToTheMirroredPortraitIndex) {
    struct Corner {
        int32_t x, y, index;
    };
    constexpr Corner kCorners[] = {
        {0, 0, 76560}, {319, 0, 0}, {319, 239, 239}, {0, 239, 76799}, {1, 0, 76320}};
    std::vector<Pixel> frame(320 * 240), surface(320 * 240, 0xFFFF);
    for (int32_t i = 0; i < 320 * 240; i++) frame[i] = static_cast<Pixel>(i * 7 + 1);
    z_screen_rotateCopy(surface.data(), frame.data());
    for (const Corner& c : kCorners)
        EXPECT_EQ(surface[c.index], frame[c.y * 320 + c.x]) << c.x << "," << c.y;
    // Every surface pixel is written exactly once: the copy is a permutation.
    std::vector<Pixel> a = frame, b = surface;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b);
}

}  // namespace
