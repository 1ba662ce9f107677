// Screen fades on SDL's dummy video driver: every presented frame is
// recorded through the presentation hook, with a clock that makes each
// frame late so pacing never waits. Frame counts and weights at 30 frames
// per second, the pair-wise odd pixel, the cross-fade's ends and every frame
// of its definition (both forms), and the square transitions.
#include <algorithm>
#include <string>
#include <vector>

#include "support/devices_rig.h"

namespace {

using Frame = std::vector<Pixel>;

constexpr Pixel kWhite = 0xFFFF;
constexpr Pixel kInk = 0x07E0;

// White scaled by the weights 0, 32, ..., 256 of a speed-2 fade at 30 fps.
constexpr Pixel kWhiteByWeight[9] = {0x0000, 0x18E3, 0x39E7, 0x5AEB, 0x7BEF,
                                     0x9CF3, 0xBDF7, 0xDEFB, 0xFFFF};

class Fade : public rig::ScreenTest {
protected:
    void TearDown() override {
        z_screen_custom(nullptr, nullptr);
        rig::ScreenTest::TearDown();
    }

    // A screen with its own buffer, so its pixel count is exactly w x h,
    // and input and pacing on a clock that moves 50 ms on at every reading:
    // each frame is late.
    void open(int32_t w, int32_t h, int32_t fps = 30) {
        zelSet.width = w;
        zelSet.height = h;
        zelSet.fps = fps;
        zelSet.fakeScreen = 1;
        rig::FakeClock::install(0, 50000);
        openScreen("input");
        z_screen_custom(record, this);
    }

    static void record(void* item) {
        auto* self = static_cast<Fade*>(item);
        self->frames.emplace_back(z_pixels, z_pixels + self->count());
    }

    int32_t count() const { return zelSet.width * zelSet.height; }
    Frame screen() const { return Frame(z_pixels, z_pixels + count()); }

    // Left half white, the rest a pattern of many colours.
    Frame paintPicture() {
        for (int32_t i = 0; i < count(); i++)
            z_pixels[i] = i % zelSet.width < zelSet.width / 2
                              ? kWhite
                              : static_cast<Pixel>(i * 2654435761u >> 9);
        return screen();
    }
    void paint(Pixel colour) { std::fill(z_pixels, z_pixels + count(), colour); }

    std::vector<Frame> frames;
};

int32_t countOf(const Frame& frame, Pixel colour) {
    return static_cast<int32_t>(std::count(frame.begin(), frame.end(), colour));
}

int32_t changedFrom(const Frame& before, const Frame& after) {
    int32_t changed = 0;
    for (size_t i = 0; i < before.size(); i++) changed += before[i] != after[i];
    return changed;
}

// ------------------------------------------------------ from and to black

TEST_F(Fade, FromBlackRunsNineWeightsUpToThePicture) {
    open(40, 20);
    const Frame picture = paintPicture();
    z_fade_fromBlack(2);
    ASSERT_EQ(frames.size(), 9u);
    EXPECT_EQ(frames.front(), Frame(picture.size(), 0));
    for (size_t k = 0; k < 9; k++) EXPECT_EQ(frames[k][0], kWhiteByWeight[k]) << k;
    EXPECT_EQ(frames.back(), picture);
    EXPECT_EQ(screen(), picture);
}

TEST_F(Fade, ToBlackRunsTheWeightsDownAndLeavesBlack) {
    open(40, 20);
    const Frame picture = paintPicture();
    z_fade_toBlack(2);
    ASSERT_EQ(frames.size(), 9u);
    EXPECT_EQ(frames.front(), picture);
    for (size_t k = 0; k < 9; k++) EXPECT_EQ(frames[k][0], kWhiteByWeight[8 - k]) << k;
    EXPECT_EQ(screen(), Frame(picture.size(), 0));
}

TEST_F(Fade, ScaledComponentsFloor) {
    open(40, 20);
    paint(0xF800);
    z_pixels[1] = 0x07E0;
    z_pixels[2] = 0x001F;
    z_pixels[3] = 0x0821;  // the lowest step of each component
    z_fade_fromBlack(2);
    const Frame& half = frames[4];  // weight 128
    EXPECT_EQ(half[0], 0x7800);
    EXPECT_EQ(half[1], 0x03E0);
    EXPECT_EQ(half[2], 0x000F);
    EXPECT_EQ(half[3], 0x0000);
}

TEST_F(Fade, FrameCountFollowsSpeedAndRate) {
    struct Case {
        int32_t fps, speed;
        size_t frames;
    };
    constexpr Case kCases[] = {
        {30, 2, 9},
        {60, 2, 17},
        {120, 2, 33},
        {30, 7, 257},
        {30, 0, 3},
        // a shift past 8 would make the step 0 and the fade endless: the
        // step stays 1; a negative shift stays 0 (step 256)
        {30, 20, 257},
        {30, -5, 2},
    };
    for (const Case& c : kCases) {
        open(20, 20, c.fps);
        paint(kWhite);
        frames.clear();
        z_fade_fromBlack(c.speed);
        EXPECT_EQ(frames.size(), c.frames) << c.fps << " fps, speed " << c.speed;
        frames.clear();
        z_fade_toBlack(c.speed);
        EXPECT_EQ(frames.size(), c.frames) << c.fps << " fps, speed " << c.speed;
        z_screen_custom(nullptr, nullptr);
        z_app_stop();
    }
}

TEST_F(Fade, OldFormsGiveTheSameFramesOnAnEvenPixelCount) {
    open(40, 20);
    const Frame picture = paintPicture();
    auto framesOf = [&](void (*fade)(int32_t)) {
        std::copy(picture.begin(), picture.end(), z_pixels);
        frames.clear();
        fade(2);
        return frames;
    };
    EXPECT_EQ(framesOf(z_fade_toBlack), framesOf(z_fade_toBlackOld));
    EXPECT_EQ(framesOf(z_fade_fromBlack), framesOf(z_fade_fromBlackOld));
}

TEST_F(Fade, OddPixelCountKeepsTheLastPixelInThePairForm) {
    open(5, 3);
    paint(kWhite);
    z_fade_toBlack(2);
    for (const Frame& frame : frames) EXPECT_EQ(frame[14], kWhite);
    EXPECT_EQ(frames[4][13], 0x7BEF);
    EXPECT_EQ(frames[4][0], 0x7BEF);

    paint(kWhite);
    frames.clear();
    z_fade_toBlackOld(2);
    EXPECT_EQ(frames[4][14], 0x7BEF);
    EXPECT_EQ(frames.back()[14], 0);
}

// ------------------------------------------------------------ cross-fade

TEST_F(Fade, CrossFadeGoesFromTheGivenPictureToTheScreensOwn) {
    open(40, 20);
    const Frame own = paintPicture();
    Frame given(own.size());
    for (size_t i = 0; i < given.size(); i++) given[i] = static_cast<Pixel>(~own[i] + i);
    z_fade_screens(given.data(), 2);
    ASSERT_EQ(frames.size(), 9u);
    EXPECT_EQ(frames.front(), given);
    EXPECT_EQ(frames.back(), own);
    EXPECT_EQ(screen(), own);
}

TEST_F(Fade, CrossFadeMixesByTheWeight) {
    open(40, 20);
    paint(0x0000);
    z_pixels[1] = kWhite;
    Frame given(count(), kWhite);
    given[1] = 0x0000;
    z_fade_screens(given.data(), 2);
    EXPECT_EQ(frames[4][0], 0x7BEF);  // weight 128, white over black
    EXPECT_EQ(frames[7][1], 0xDEFB);  // weight 32, negative differences floor
}

TEST_F(Fade, CrossFadeOfEqualPicturesNeverChanges) {
    open(40, 20);
    const Frame own = paintPicture();
    z_fade_screens(own.data(), 2);
    ASSERT_EQ(frames.size(), 9u);
    for (const Frame& frame : frames) EXPECT_EQ(frame, own);
}

// The cross-fade as defined, one pixel at a time: each component of the
// screen's own picture widened to 8 bits, C8 + (((given's C8 - C8) * a) >> 8)
// with an arithmetic shift, narrowed back.
Frame crossFadeAt(const Frame& own, const Frame& given, int32_t a) {
    const auto mix = [a](int32_t c8, int32_t g8) { return c8 + (((g8 - c8) * a) >> 8); };
    Frame frame(own.size());
    for (size_t i = 0; i < own.size(); i++) {
        const int32_t r = mix((own[i] >> 11) << 3, (given[i] >> 11) << 3);
        const int32_t g = mix(((own[i] >> 5) & 63) << 2, ((given[i] >> 5) & 63) << 2);
        const int32_t b = mix((own[i] & 31) << 3, (given[i] & 31) << 3);
        frame[i] = static_cast<Pixel>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
    }
    return frame;
}

// Both forms, the Old one included ("behaves exactly as z_fade_screens"),
// give every frame of that definition: at speed 3 and 30 frames per second
// the step is 16, so 17 frames with weights 256, 240, ..., 0.
TEST_F(Fade, CrossFadesGiveEveryFrameOfTheDefinition) {
    const struct {
        const char* name;
        void (*fade)(const Pixel*, int32_t);
    } forms[] = {{"z_fade_screens", z_fade_screens}, {"z_fade_screensOld", z_fade_screensOld}};
    open(40, 20);
    const Frame own = paintPicture();
    const Frame given(own.rbegin(), own.rend());
    std::vector<Frame> want;
    for (int32_t a = 256; a >= 0; a -= 16) want.push_back(crossFadeAt(own, given, a));
    // The given picture on a pixel-pair boundary, and between two (read
    // pixel by pixel).
    Frame shifted(given.size() + 1);
    std::copy(given.begin(), given.end(), shifted.begin() + 1);
    for (const auto& form : forms) {
        for (const Pixel* picture : {given.data(), static_cast<const Pixel*>(shifted.data() + 1)}) {
            SCOPED_TRACE(form.name + std::string(picture == given.data() ? "" : ", shifted"));
            std::copy(own.begin(), own.end(), z_pixels);
            frames.clear();
            form.fade(picture, 3);
            ASSERT_EQ(frames.size(), want.size());
            for (size_t k = 0; k < want.size(); k++) EXPECT_EQ(frames[k], want[k]) << "frame " << k;
            EXPECT_EQ(screen(), own);
        }
    }
}

// --------------------------------------------------------------- squares

TEST_F(Fade, SquaresOnGrowFromTheCellCentresThenHold) {
    open(320, 240);
    const Frame picture = paintPicture();
    z_fade_squaresOn(kInk);
    ASSERT_EQ(frames.size(), 21u + 3u);
    EXPECT_EQ(frames[0], picture);
    EXPECT_EQ(changedFrom(picture, frames[1]), 16 * 12 * 4);
    // frame 2 paints the cell centres 2 x 2: the first cell's
    EXPECT_EQ(frames[1][9 * 320 + 9], kInk);
    EXPECT_EQ(frames[1][10 * 320 + 10], kInk);
    EXPECT_NE(frames[1][8 * 320 + 9], kInk);
    for (size_t k = 19; k < frames.size(); k++) EXPECT_EQ(countOf(frames[k], kInk), 320 * 240) << k;
    EXPECT_NE(countOf(frames[18], kInk), 320 * 240);
}

TEST_F(Fade, SquaresOffShrinkAwayAndRestoreThePicture) {
    open(60, 40);
    const Frame picture = paintPicture();
    z_fade_squaresOff(kInk);
    ASSERT_EQ(frames.size(), 19u);
    EXPECT_EQ(countOf(frames[0], kInk), 60 * 40);
    for (size_t k = 17; k < 19; k++) {
        EXPECT_EQ(changedFrom(picture, frames[k]), 6 * 4);
        // the 2 x 2 square at the centre of the last cell
        for (int32_t y : {29, 30})
            for (int32_t x : {49, 50}) EXPECT_EQ(frames[k][y * 60 + x], kInk);
    }
    EXPECT_EQ(screen(), picture);
}

TEST_F(Fade, SquaresOnASizeNotAMultipleOfTwentyStopAtTheEdge) {
    open(50, 30);
    paintPicture();
    z_fade_squaresOn(kInk);
    ASSERT_EQ(frames.size(), 24u);
    EXPECT_EQ(countOf(frames[19], kInk), 50 * 30);
    paintPicture();
    frames.clear();
    z_fade_squaresOff(kInk);
    EXPECT_EQ(countOf(frames[0], kInk), 50 * 30);
}

TEST_F(Fade, SquaresHoldForATenthOfASecond) {
    open(20, 20, 60);
    z_fade_squaresOn(kInk);
    EXPECT_EQ(frames.size(), 21u + 6u);
}

}  // namespace
