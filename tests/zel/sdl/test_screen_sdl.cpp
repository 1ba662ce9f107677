// The screen on SDL's dummy video driver: the caption, the buffer mode
// chosen from the settings, presentation into the surface (plain and
// rotated, and into surfaces of other layouts, handed to the screen in
// place of SDL's video mode), the hook and the volume overlay.
#include "support/devices_rig.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using rig::FakeClock;

class ScreenModes : public rig::ScreenTest {};

TEST_F(ScreenModes, WindowOffOpensNothing) {
    zelSet.window = 0;
    // The pixel pointer is a global that outlives a test, so it is cleared first; a leftover value
    // would spoil the null check below.
    z_pixels = nullptr;
    openScreen();
    EXPECT_EQ(z_screen, nullptr);
    EXPECT_EQ(z_pixels, nullptr);
    EXPECT_EQ(SDL_GetVideoSurface(), nullptr);
}

// The window's caption (a PC's title bar, the icon's name) is the title
// and the version, each whole however long.
TEST_F(ScreenModes, CaptionIsTheTitleAndTheVersion) {
    // Two parts of 63 characters and the space between them make a caption of 127, so a caption
    // cut short anywhere fails the comparison.
    const std::string longest(63, 'n');
    const struct {
        const char* title;
        const char* version;
        std::string caption;
    } cases[] = {
        {nullptr, nullptr, "Untitled 0"},
        {"Kestrom", "1.1", "Kestrom 1.1"},
        {longest.c_str(), longest.c_str(), longest + " " + longest},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        // Each row starts from the defaults, so the null row reads the default title and version
        // and no row inherits the one before it.
        rig::defaultSettings();
        if (c.title) zel_set("title", c.title);
        if (c.version) zel_set("version", c.version);
        openScreen();
        char* title = nullptr;
        char* icon = nullptr;
        // SDL hands out pointers to its own strings here, so they are not freed, and they are read
        // before the screen closes.
        SDL_WM_GetCaption(&title, &icon);
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(std::string(title), c.caption);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(std::string(icon), c.caption);
        z_app_stop();
    }
}

struct ModeCase {
    const char* what;
    int32_t fakeScreen, fixWizTear;
    int32_t separate;  // 1: drawing goes to a buffer of its own
};
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.what; }

class ModeTest : public rig::ScreenTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeTest, ModeFollowsFakeScreenAndTearFix) {
    const ModeCase& c = GetParam();
    // Both settings have to be in place before the screen opens, because the buffer mode is chosen
    // at that moment.
    zelSet.fakeScreen = c.fakeScreen;
    zelSet.fixWizTear = c.fixWizTear;
    openScreen();
    ASSERT_NE(z_screen, nullptr);
    EXPECT_EQ(z_screen->w, 320);
    EXPECT_EQ(z_screen->h, 240);
    EXPECT_EQ(z_screen->format->BitsPerPixel, 16);
    EXPECT_EQ(z_width, 320);
    EXPECT_EQ(z_height, 240);
    EXPECT_EQ(zelSet.fakeScreen, c.separate);  // the tear fix switches it on
    EXPECT_EQ(z_pixels != z_screen->pixels, c.separate == 1);
    if (c.separate) {
        // A buffer of its own must start out black. The assertion ends the test at the first wrong
        // pixel instead of reporting up to 76800 of them.
        for (int32_t i = 0; i < 320 * 240; i++) ASSERT_EQ(z_pixels[i], 0) << i;
    }
    // An argument of -1 only asks for the cursor's state without changing it; 0 means hidden.
    EXPECT_EQ(SDL_ShowCursor(-1), 0);
}

INSTANTIATE_TEST_SUITE_P(Settings, ModeTest,
                         ::testing::Values(ModeCase{"direct", 0, 0, 0},
                                           ModeCase{"separate", 1, 0, 1},
                                           ModeCase{"tearFix", 0, 1, 1},
                                           ModeCase{"tearFixAndSeparate", 1, 1, 1}),
                         [](const auto& info) { return std::string(info.param.what); });

class Presentation : public rig::ScreenTest {};

// The three pixels are the first, one in the middle (row 100, column 7, index 32007) and the last
// (index 76799), so a copy that stops early or shifts its rows is noticed.
TEST_F(Presentation, SeparateBufferIsCopiedAsIs) {
    zelSet.fakeScreen = 1;
    openScreen();
    z_pixels[0] = 0x1234;
    z_pixels[320 * 100 + 7] = 0xBEEF;
    z_pixels[320 * 240 - 1] = 0x5678;
    z_screen_show();
    EXPECT_EQ(surfacePixel(0), 0x1234);
    EXPECT_EQ(surfacePixel(320 * 100 + 7), 0xBEEF);
    EXPECT_EQ(surfacePixel(320 * 240 - 1), 0x5678);
}

TEST_F(Presentation, DirectDrawingLandsInTheSurface) {
    openScreen();
    z_pixels[320 * 5 + 9] = 0x0F0F;
    z_screen_show();
    EXPECT_EQ(z_pixels, z_screen->pixels);
    EXPECT_EQ(surfacePixel(320 * 5 + 9), 0x0F0F);
}

TEST_F(Presentation, TearFixWritesTheRotatedFrame) {
    zelSet.fixWizTear = 1;
    openScreen();
    struct Corner {
        int32_t x, y, index;
        Pixel colour;
    };
    // The rotated frame has lines of 240 pixels, and the pixel at (x, y) lands at index (319 - x)
    // * 240 + y. For (0, 0) that is 319 * 240 = 76560, and for (0, 239) it is 76799. Four
    // different colours tell a rotation from a mirrored picture.
    constexpr Corner kCorners[] = {{0, 0, 76560, 0x1111},
                                   {319, 0, 0, 0x2222},
                                   {319, 239, 239, 0x3333},
                                   {0, 239, 76799, 0x4444}};
    for (const Corner& c : kCorners) z_pixels[c.y * 320 + c.x] = c.colour;
    z_screen_show();
    for (const Corner& c : kCorners) EXPECT_EQ(surfacePixel(c.index), c.colour) << c.index;
}

// The hook is a plain function without state of its own, so it reports its calls through these
// globals. A test that counts calls has to reset the counter first.
int32_t hookCalls = 0;
void* hookItem = nullptr;
void paintHook(void* item) {
    hookCalls++;
    hookItem = item;
    // Row 186 is also the first row of the volume bar, which lets the overlay test see which of
    // the two was drawn last.
    for (int32_t x = 0; x < 320; x++) z_pixels[186 * 320 + x] = 0x07E0;
}

TEST_F(Presentation, HookRunsWithItsItemAndCanBeRemoved) {
    zelSet.fakeScreen = 1;
    openScreen();
    int32_t item = 0;
    hookCalls = 0;
    z_screen_custom(paintHook, &item);
    z_screen_show();
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(hookItem, &item);
    // The drawing goes to a separate buffer here, so finding the hook's colour in the surface
    // shows that the hook ran before the frame was copied. Column 200 also lies clear of the
    // volume box, which ends at column 133.
    EXPECT_EQ(surfacePixel(186 * 320 + 200), 0x07E0);
    z_screen_custom(nullptr, nullptr);
    z_screen_show();
    EXPECT_EQ(hookCalls, 1);
}

// ----- surfaces of other layouts --------------------------------------------

// The surface the next video mode gives; the case makes and frees it.
SDL_Surface* givenSurface = nullptr;
// The size, depth and flags asked for are ignored, so the screen has to cope with whatever layout
// the case prepared.
SDL_Surface* giveSurface(int, int, int, uint32_t) { return givenSurface; }

class OtherLayouts : public rig::ScreenTest {
protected:
    void SetUp() override {
        rig::ScreenTest::SetUp();
        z_screen_setVideoModeOpener(giveSurface);
    }
    void TearDown() override {
        // The base class tears down first, and only then is the surface freed. The pointer is
        // cleared afterwards so that the next test does not free it again.
        rig::ScreenTest::TearDown();
        z_screen_setVideoModeOpener(nullptr);
        if (givenSurface) SDL_FreeSurface(givenSurface);
        givenSurface = nullptr;
    }
};

// A frame drawn with every component at several levels is presented to
// each surface as SDL's own blit from an RGB565 surface of the frame
// presents it there; a surface of the frame's own layout is drawn into.
TEST_F(OtherLayouts, EachSurfaceShowsTheFrameAsSdlWouldConvertIt) {
    const struct {
        const char* what;
        int bits, pitch;  // pitch 0: SDL's own
        uint32_t red, green, blue, alpha;
        int32_t tearFix;
        const char* presentation;
    } cases[] = {
        {"the frame's own", 16, 0, 0xF800, 0x07E0, 0x001F, 0, 0, "drawn straight into it"},
        {"RGB565, 1024-byte lines", 16, 1024, 0xF800, 0x07E0, 0x001F, 0, 0,
         "copied into it row by row"},
        {"BGR565", 16, 0, 0x001F, 0x07E0, 0xF800, 0, 0, "converted into it row by row"},
        {"RGB555", 16, 0, 0x7C00, 0x03E0, 0x001F, 0, 0, "converted into it row by row"},
        {"XRGB8888", 32, 0, 0xFF0000, 0x00FF00, 0x0000FF, 0, 0, "converted into it row by row"},
        {"XRGB8888 with the tear fix asked", 32, 0, 0xFF0000, 0x00FF00, 0x0000FF, 0, 1,
         "converted into it row by row"},
    };
    // SDL does not copy memory passed to SDL_CreateRGBSurfaceFrom, so this block is declared
    // outside the loop to outlive the surface built on it. Its 240 lines of 1024 bytes each hold
    // 640 bytes of pixels and 384 of padding.
    std::vector<uint8_t> memory(1024 * 240);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        givenSurface =
            c.pitch ? SDL_CreateRGBSurfaceFrom(memory.data(), 320, 240, c.bits, c.pitch, c.red,
                                               c.green, c.blue, c.alpha)
                    : SDL_CreateRGBSurface(0, 320, 240, c.bits, c.red, c.green, c.blue, c.alpha);
        ASSERT_NE(givenSurface, nullptr);
        rig::defaultSettings();
        // In the last row the tear fix is asked for on a 32-bit surface, and the expected picture
        // is still the unrotated one.
        zelSet.fixWizTear = c.tearFix;
        openScreen();
        ASSERT_EQ(z_screen, givenSurface);
        EXPECT_STREQ(z_screen_presentation(), c.presentation);
        // Only the first layout can be drawn into directly. Drawing code indexes z_pixels with 320
        // pixels a line, while lines of 1024 bytes would hold 512, so even a surface with the same
        // masks needs a separate buffer.
        EXPECT_EQ(z_pixels == givenSurface->pixels, std::string(c.what) == "the frame's own");
        SDL_Surface* frame = SDL_CreateRGBSurface(0, 320, 240, 16, 0xF800, 0x07E0, 0x001F, 0);
        for (int32_t y = 0; y < 240; y++) {
            for (int32_t x = 0; x < 320; x++) {
                // One step in x adds 1 to red, 2 to green and 1 to blue, with carries between
                // them, and the XOR stirs the red bits further. Pixel (1, 0) is 0x0841 ^ 0x0800 =
                // 0x0041 and pixel (0, 1) is 0x1003; the cast keeps the low 16 bits.
                const Pixel pixel = static_cast<Pixel>((x * 0x0841 + y * 0x1003) ^ (x << 11));
                z_pixels[y * 320 + x] = pixel;
                // SDL gives the pitch in bytes and may pad its lines, so it is halved to count
                // 16-bit pixels.
                static_cast<Pixel*>(frame->pixels)[y * (frame->pitch / 2) + x] = pixel;
            }
        }
        z_screen_show();
        SDL_Surface* expected =
            SDL_CreateRGBSurface(0, 320, 240, c.bits, c.red, c.green, c.blue, c.alpha);
        ASSERT_EQ(SDL_BlitSurface(frame, nullptr, expected, nullptr), 0);
        // Only the visible part of a row is compared, 640 bytes at 16 bits or 1280 at 32, which
        // leaves out padding. At 32 bits the unused byte of each pixel is compared as well.
        const int32_t rowBytes = 320 * givenSurface->format->BytesPerPixel;
        for (int32_t y = 0; y < 240; y++) {
            const auto* got =
                static_cast<const uint8_t*>(givenSurface->pixels) + y * givenSurface->pitch;
            const auto* want = static_cast<const uint8_t*>(expected->pixels) + y * expected->pitch;
            ASSERT_EQ(std::memcmp(got, want, rowBytes), 0) << "row " << y;
        }
        SDL_FreeSurface(expected);
        SDL_FreeSurface(frame);
        // The screen stops while its surface still exists. Clearing the pointer after the free
        // keeps TearDown from freeing the surface a second time.
        z_app_stop();
        SDL_FreeSurface(givenSurface);
        givenSurface = nullptr;
    }
}

TEST_F(OtherLayouts, ASurfaceNoFrameCanReachFailsTheStart) {
    // At 8 bits a line of 320 pixels takes 320 bytes, and a palette surface has no colour masks;
    // the failure text below repeats these numbers.
    givenSurface = SDL_CreateRGBSurface(0, 320, 240, 8, 0, 0, 0, 0);
    ASSERT_NE(givenSurface, nullptr);
    EXPECT_EQ(z_app_start("screen"), 0);
    EXPECT_STREQ(z_app_getFailure(),
                 "no way to show a frame on SDL's surface of 8 bits per pixel, 320 bytes a line, "
                 "masks 0x0 0x0 0x0");
}

// ----- the volume overlay -------------------------------------------------

class VolumeOverlay : public rig::ScreenTest {
protected:
    void SetUp() override {
        rig::ScreenTest::SetUp();
        zelSet.fakeScreen = 1;
        zelSet.sound = 1;
        openScreen();
        // The backdrop differs from the overlay's colours, so a pixel that still reads 0x1111 was
        // not touched.
        std::fill(z_pixels, z_pixels + 320 * 240, 0x1111);
    }
    void TearDown() override {
        // The time of the last change is a global, so the start-up value is put back before
        // another test opens a screen.
        z__volumeAdjust = -1000;
        rig::ScreenTest::TearDown();
    }
    // Presents with the last volume change `age` ms before the present.
    void showAged(int32_t volume, uint32_t age) {
        FakeClock::install(1000000, 0);  // a steady 1000 ms
        z__volume = volume;
        // An age of 501 gives 499. An age of 2000 wraps around in unsigned arithmetic and the cast
        // turns it into -1000, the start-up value.
        z__volumeAdjust = static_cast<int32_t>(1000 - age);
        z_screen_show();
    }
    // Reads the surface and not z_pixels, so the overlay must have been presented and not merely
    // drawn.
    Pixel at(int32_t x, int32_t y) const { return surfacePixel(y * 320 + x); }
};

struct AgeCase {
    int32_t sound;
    uint32_t age;
    int32_t shown;
};
void PrintTo(const AgeCase& c, std::ostream* os) {
    *os << "sound " << c.sound << ", " << c.age << " ms";
}

class OverlayAge : public VolumeOverlay, public ::testing::WithParamInterface<AgeCase> {};

TEST_P(OverlayAge, ShowsForHalfASecondAfterAChangeWithSoundOn) {
    zelSet.sound = GetParam().sound;
    showAged(64, GetParam().age);
    // Column 0 of row 189 belongs to the bar and (133, 180) is the outline's top right corner, so
    // bar and outline must come and go together.
    EXPECT_EQ(at(0, 189) == 0xFAA0, GetParam().shown == 1);
    EXPECT_EQ(at(133, 180) == 0xFCED, GetParam().shown == 1);
}

INSTANTIATE_TEST_SUITE_P(Ages, OverlayAge,
                         ::testing::Values(AgeCase{1, 0, 1}, AgeCase{1, 500, 1}, AgeCase{1, 501, 0},
                                           AgeCase{1, 2000, 0}, AgeCase{0, 0, 0}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, hence
                             // names such as sound500ms.
                             return std::string(info.param.sound ? "sound" : "silent") +
                                    std::to_string(info.param.age) + "ms";
                         });

TEST_F(VolumeOverlay, StartUpValueShowsNothing) {
    FakeClock::install(0, 0);  // the clock right at start, 0 ms
    // Even with the clock at 0 the change looks 0 - (-1000) = 1000 ms old, which is past the 500
    // ms limit. A start value of 0 would bring up the overlay at once.
    z__volumeAdjust = -1000;
    z_screen_show();
    EXPECT_EQ(at(0, 189), 0x1111);
}

TEST_F(VolumeOverlay, BoxBorderAndBarAtFullVolume) {
    showAged(128, 0);
    EXPECT_EQ(at(0, 179), 0x1111);
    for (int32_t x : {0, 66, 133}) {
        EXPECT_EQ(at(x, 180), 0xFCED) << x;
        EXPECT_EQ(at(x, 197), 0xFCED) << x;
    }
    for (int32_t y : {181, 186, 197}) EXPECT_EQ(at(133, y), 0xFCED) << y;
    EXPECT_EQ(at(134, 190), 0x1111);
    EXPECT_EQ(at(0, 198), 0x1111);
    // Column 0 is black just below the top line, so the outline has no left side. Rows 185 and 193
    // frame the bar from above and below.
    EXPECT_EQ(at(0, 181), 0);
    EXPECT_EQ(at(0, 185), 0);
    EXPECT_EQ(at(0, 193), 0);
    // The bar includes the column equal to the volume, so 128 fills columns 0 to 128 and leaves
    // four black columns before the outline.
    for (int32_t y = 186; y <= 192; y++) EXPECT_EQ(at(128, y), 0xFAA0) << y;
    for (int32_t x = 129; x <= 132; x++) EXPECT_EQ(at(x, 189), 0) << x;
}

TEST_F(VolumeOverlay, ZeroVolumeLeavesAOnePixelBar) {
    showAged(0, 0);
    EXPECT_EQ(at(0, 189), 0xFAA0);
    EXPECT_EQ(at(1, 189), 0);
}

TEST_F(VolumeOverlay, DrawsOverWhatTheHookDrew) {
    z_screen_custom(paintHook, nullptr);
    // With volume 10 the bar covers columns 0 to 10. Column 5 is therefore bar, column 60 is the
    // black of the box, and column 200 lies outside and keeps the hook's green.
    showAged(10, 0);
    EXPECT_EQ(at(5, 186), 0xFAA0);
    EXPECT_EQ(at(60, 186), 0);
    EXPECT_EQ(at(200, 186), 0x07E0);
}

}  // namespace
