// The start-up and shut-down states: the splash's 101 frames and where and
// how it is drawn, the random shake confined to the last phase, and the
// assets load builds (fonts, the five sprites, the controls); a quit that
// ends the splash; unload's fade and its end of the state run. Frames are caught through the
// screen's custom hook while a fast fake clock keeps the pacing short.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "assets.h"
#include "card.h"
#include "gfx/ini.h"
#include "gui.h"
#include "load.h"
#include "states.h"
#include "support/devices_rig.h"

namespace {

using rig::FakeClock;
using Frame = std::vector<Pixel>;

constexpr int32_t kSplashX = 121;  // (320 - 78) / 2
constexpr int32_t kSplashY = 106;  // (240 - 28) / 2
constexpr size_t kStillFrames = 17 + 16 + 16 + 10;  // nothing random before the shake
constexpr size_t kShakeAtFullStrength = 10;
// The shake's offsets on each axis, one a draw of the generator.
constexpr int32_t kShake[2] = {-1, 1};

std::vector<Frame>* caught = nullptr;

void catchFrame(void*) { caught->emplace_back(z_pixels, z_pixels + z_width * z_height); }

// Every framework module load and unload use, started as the program does
// (30 frames per second, a 320x240 window), with each presented frame
// copied into `frames`.
class LoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        rig::defaultSettings();
        zelSet.fps = 30;
        FakeClock::install(0, 1000);
        ASSERT_EQ(z_app_start("font"), 1);
        ASSERT_NE(z_screen, nullptr) << SDL_GetError();
        caught = &frames;
        z_screen_custom(catchFrame, nullptr);
    }
    void TearDown() override {
        if (loaded) releaseAssets();
        z_screen_custom(nullptr, nullptr);
        caught = nullptr;
        z_app_stop();
        z_time_setSource(nullptr);
    }
    void runLoad(unsigned seed) {
        srand(seed);
        load();
        loaded = 1;
    }
    // What unload releases, without its fade.
    void releaseAssets() {
        for (Input*& control : controls) {
            z_input_free(control);
            control = nullptr;
        }
        gui_freeConsole();
        loaded = 0;
    }

    std::vector<Frame> frames;
    int32_t loaded = 0;
};

// The smallest rectangle holding every non-black pixel of a frame.
struct Box {
    int32_t left, top, right, bottom;
};

Box litBox(const Frame& frame) {
    Box box{320, 240, -1, -1};
    for (int32_t y = 0; y < 240; y++) {
        for (int32_t x = 0; x < 320; x++) {
            if (frame[y * 320 + x] == 0) continue;
            box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
                   std::max(box.bottom, y)};
        }
    }
    return box;
}

// The frame must hold exactly the sprite's opaque pixels at (x, y) on black.
void expectSpriteAlone(const Frame& frame, const Sprite* sprite, int32_t x, int32_t y) {
    for (int32_t row = 0; row < 240; row++) {
        for (int32_t col = 0; col < 320; col++) {
            const int32_t i = col - x;
            const int32_t j = row - y;
            Pixel expected = 0;
            if (i >= 0 && i < sprite->width && j >= 0 && j < sprite->height) {
                const Pixel p = sprite->pixels[j * sprite->width + i];
                expected = p == sprite->transparent ? 0 : p;
            }
            ASSERT_EQ(frame[row * 320 + col], expected) << "at " << col << "," << row;
        }
    }
}

// After the splash comes the task menu, or, when no card folder was given
// and the device's game folder is not on this machine, the no-card screen.
TEST_F(LoadTest, SplashTakesOneHundredAndOneFramesThenAsksForFrontOrNoCard) {
    struct Case {
        const char* name;
        bool card;
        State next;
    };
    const Case cases[] = {{"a card given", true, front}, {"no card at all", false, noCard}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char folder[] = "/tmp/kestrom_load_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        const std::string game = std::string(folder) + "/game";
        mkdir(game.c_str(), 0755);
        char message[512];
        ASSERT_EQ(
            card_configure(nullptr, c.card ? folder : nullptr, nullptr, message, sizeof message), 1)
            << message;
        if (!c.card) {
            ASSERT_EQ(card_notFound(), 1) << "this machine has a /mnt/sd/game";
        }
        frames.clear();
        if (loaded) releaseAssets();
        runLoad(1);
        EXPECT_EQ(frames.size(), 101u);
        EXPECT_EQ(z_state_current(), c.next);
        EXPECT_EQ(z_state_unchanged, 0);
        card_configure(nullptr, nullptr, nullptr, message, sizeof message);
        rmdir(game.c_str());
        rmdir(folder);
    }
}

// Copies each frame, as catchFrame does, and pushes a quit after the
// presentation numbered quitAfter.
size_t quitAfter = 0;
void catchFrameThenQuit(void* item) {
    catchFrame(item);
    if (caught->size() == quitAfter) rig::pushQuit();
}

// A quit ends the splash in any of its phases after the frame that polls
// it; the assets are made all the same (unload releases them as ever), and
// load asks for no successor, so the quit's null state ends the run.
TEST_F(LoadTest, AQuitEndsTheSplashAndAsksForNothing) {
    for (size_t after : {size_t{1}, size_t{17}, size_t{40}, size_t{99}}) {
        SCOPED_TRACE(testing::Message() << "a quit after frame " << after);
        frames.clear();
        quitAfter = after;
        z_screen_custom(catchFrameThenQuit, nullptr);
        z_state_go(load);
        runLoad(1);
        EXPECT_EQ(frames.size(), after + 1);
        EXPECT_EQ(z_state_current(), nullptr);
        for (Input* control : controls) EXPECT_NE(control, nullptr);
        EXPECT_NE(lines, nullptr) << "the console is made";
        TearDown();
        SetUp();
    }
}

TEST_F(LoadTest, SplashIsCentredAndFadesInFromBlack) {
    runLoad(1);
    ASSERT_EQ(frames.size(), 101u);
    ASSERT_EQ(load_splashPicture(0)->width, 78);
    ASSERT_EQ(load_splashPicture(0)->height, 28);
    for (Pixel p : frames[0]) ASSERT_EQ(p, 0);  // alpha 0 draws nothing
    expectSpriteAlone(frames[16], load_splashPicture(0), kSplashX,
                      kSplashY);  // alpha 256: fully shown
    const Box box = litBox(frames[16]);
    EXPECT_EQ(box.left, kSplashX);
    EXPECT_EQ(box.top, kSplashY);
    EXPECT_EQ(box.right, kSplashX + 77);
    EXPECT_EQ(box.bottom, kSplashY + 27);
    // The last still frame shows the credit alone at full strength.
    expectSpriteAlone(frames[kStillFrames - 1], load_splashPicture(2), kSplashX, kSplashY);
}

TEST_F(LoadTest, OnlyTheShakeDependsOnTheRandomGenerator) {
    std::vector<std::vector<Frame>> runs;
    for (unsigned seed : {1u, 2u, 77u}) {
        frames.clear();
        runLoad(seed);
        ASSERT_EQ(frames.size(), 101u);
        // The shake moves by exactly one pixel on each axis, as the
        // generator says: two draws per frame.
        srand(seed);
        for (size_t f = kStillFrames; f < kStillFrames + kShakeAtFullStrength; f++) {
            const int32_t dx = kShake[rand() % 2];
            const int32_t dy = kShake[rand() % 2];
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", frame " << f);
            expectSpriteAlone(frames[f], load_splashPicture(2), kSplashX + dx, kSplashY + dy);
        }
        runs.push_back(frames);
        // Re-open the framework so every run starts from scratch.
        TearDown();
        SetUp();
    }
    for (size_t f = 0; f < kStillFrames; f++) {
        ASSERT_EQ(runs[0][f], runs[1][f]) << "frame " << f;
        ASSERT_EQ(runs[0][f], runs[2][f]) << "frame " << f;
    }
}

TEST_F(LoadTest, ShakeFadesToBlack) {
    runLoad(5);
    ASSERT_EQ(frames.size(), 101u);
    auto brightest = [](const Frame& frame) {
        int32_t most = 0;
        for (Pixel p : frame) most = std::max<int32_t>(most, (p >> 5) & 63);  // green
        return most;
    };
    EXPECT_EQ(brightest(frames[kStillFrames + kShakeAtFullStrength]), 63);  // still 256
    EXPECT_LE(brightest(frames[100]), 2);  // alpha 8
}

// Sprite pixel (x, y) against the sheet pixel it was made from.
void expectFilledFrom(const Sprite* sprite, const Sheet* sheet, int32_t sheetX, int32_t sheetY,
                      int32_t columnWidth) {
    for (int32_t y = 0; y < sprite->height; y++) {
        for (int32_t x = 0; x < sprite->width; x++) {
            const int32_t from = (sheetY + y) * sheet->width + sheetX + x % columnWidth;
            ASSERT_EQ(sprite->pixels[y * sprite->width + x], sheet->pixels[from])
                << "at " << x << "," << y;
        }
    }
}

TEST_F(LoadTest, SpritesAreCutAndTiledFromTheSheet) {
    runLoad(1);
    Sheet* sheet = z_blit_makeSheet(gfx_ini_data, gfx_ini_w, gfx_ini_h);
    struct Case {
        int32_t width, height, sheetX, columnWidth;
    };
    const Case cases[4] = {
        {312, 17, 0, 312},  // safety bar
        {312, 23, 313, 312},  // header bar
        {312, 17, 626, 1},  // item background: the grey slice, tiled
        {312, 17, 628, 1},  // item highlight: the green slice, tiled
    };
    for (int32_t i = 0; i < 4; i++) {
        SCOPED_TRACE(testing::Message() << "sprite " << i);
        ASSERT_NE(sprites[i], nullptr);
        ASSERT_EQ(sprites[i]->width, cases[i].width);
        ASSERT_EQ(sprites[i]->height, cases[i].height);
        expectFilledFrom(sprites[i], sheet, cases[i].sheetX, 19, cases[i].columnWidth);
    }
    // The bar of the switch OFF is the safety bar with red and green
    // swapped: a red bar where the other is green.
    const Sprite* on = sprites[SPRITE_SAFETY_BAR];
    const Sprite* off = sprites[SPRITE_SAFETY_OFF];
    ASSERT_EQ(off->width, on->width);
    ASSERT_EQ(off->height, on->height);
    for (int32_t i = 0; i < on->width * on->height; i += 97) {
        const Pixel p = on->pixels[i];
        const Pixel q = off->pixels[i];
        EXPECT_EQ(q >> 11, (p >> 6) & 0x1F) << "red takes green at " << i;
        EXPECT_EQ((q >> 6) & 0x1F, p >> 11) << "green takes red at " << i;
        EXPECT_EQ(q & 0x1F, p & 0x1F) << "blue stays at " << i;
    }
    EXPECT_GT(off->pixels[0] >> 11, (off->pixels[0] >> 6) & 0x1F) << "the OFF bar is red";
    z_blit_freeSheet(sheet);
    // Drawing goes back to the screen after the tiling.
    EXPECT_EQ(z_width, 320);
    EXPECT_EQ(z_height, 240);
    EXPECT_EQ(z_pixels, static_cast<Pixel*>(z_screen->pixels));
}

TEST_F(LoadTest, NineFontsInOrderWithTheirCaseAndTint) {
    runLoad(1);
    struct Case {
        int32_t red, green, blue;
        int32_t oneCase;
    };
    const Case cases[9] = {
        {255, 255, 255, 0}, {180, 180, 180, 0}, {55, 99, 255, 0},
        {255, 100, 60, 0},  {255, 60, 60, 0},   {0, 182, 10, 0},
        {255, 255, 255, 1}, {180, 180, 180, 1}, {255, 100, 60, 1},
    };
    for (int32_t i = 0; i < 9; i++) {
        SCOPED_TRACE(testing::Message() << "font " << i);
        ASSERT_EQ(fonts[i], i);
        const Case& c = cases[i];
        EXPECT_EQ(z_font_width(fonts[i], "c") == z_font_width(fonts[i], "C"), c.oneCase == 1);
        z_draw_fill(0);
        z_font_text(Z_FONT_LEFT, 10, 10, fonts[i], 1, "Wq");
        const Pixel tint =
            static_cast<Pixel>(((c.red >> 3) << 11) | ((c.green >> 2) << 5) | (c.blue >> 3));
        int32_t inked = 0;
        for (Pixel p : Frame(z_pixels, z_pixels + 320 * 240)) {
            if (p == 0) continue;
            ASSERT_EQ(p, tint);
            inked++;
        }
        EXPECT_GT(inked, 10);
    }
}

TEST_F(LoadTest, UnloadFadesOutReleasesTheControlsAndEndsTheStateRun) {
    runLoad(1);
    for (Input* control : controls) ASSERT_NE(control, nullptr);
    const size_t before = frames.size();
    z_draw_fill(0xFFFF);
    unload();
    loaded = 0;
    EXPECT_GT(frames.size(), before);
    for (Pixel p : frames.back()) ASSERT_EQ(p, 0);
    EXPECT_EQ(z_state_current(), nullptr);
    for (Input* control : controls) EXPECT_EQ(control, nullptr);
}

}  // namespace
