// The no-buttons state on the dummy video driver: its screen read back with
// the synthetic fonts (the header, the three lines, the log's name), the
// five seconds on the fake clock before it asks for unload (a wrap of the
// clock's count in between included), a quit that ends it at once; and the
// real states from the splash on, the input's answer set to "no buttons"
// through its seam: load, then this screen, then unload, which ends the run.
#include <cstring>
#include <string>
#include <vector>

#include "load.h"
#include "states.h"
#include "support/gui_rig.h"

namespace {

using namespace gui_rig;
using rig::FakeClock;

// What one presented frame showed.
struct Shot {
    State current;
    uint32_t micros;  // the fake clock's last reading
    std::vector<Glyph> header;
    std::vector<Glyph> rows[3];
};

constexpr const char* kTitle = "No buttons found";
constexpr int32_t kFrameMicros = 33000;  // 30 frames a second

class NoButtonsTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        zel_set("title", "Kestrom");
        z_input_setHasButtons(0);
    }
    void TearDown() override {
        z_input_setHasButtons(-1);
        GuiTest::TearDown();
    }
    // Runs the state as the state machine would, each presented frame
    // recorded; a quit is pushed after frame quitAfter (0: never).
    void run(int32_t quitAfterFrames = 0) {
        quitAfter = quitAfterFrames;
        shots.clear();
        z_screen_custom(onShow, this);
        z_state_go(noButtons);
        z_state_unchanged = 1;
        StdoutCapture capture;
        noButtons();
        echo = capture.text();
        z_screen_custom(nullptr, nullptr);
    }
    static void onShow(void* self) { static_cast<NoButtonsTest*>(self)->record(); }
    void record() {
        Shot shot{z_state_current(),
                  FakeClock::lastRead,
                  glyphsInRow(12, 12, 200, SPRITE_COLOURS[1]),
                  {}};
        for (int32_t r = 0; r < 3; r++) shot.rows[r] = glyphsInRow(31 + 10 * r, 0, 319, 0);
        shots.push_back(shot);
        if (static_cast<int32_t>(shots.size()) == quitAfter) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    }

    std::vector<Shot> shots;
    std::string echo;
    int32_t quitAfter = 0;
};

TEST_F(NoButtonsTest, SaysSoNamesTheLogAndEchoesIt) {
    run();
    ASSERT_FALSE(shots.empty());
    const char* lines[3] = {kTitle, "Details: kestrom.log in the program's folder",
                            "Back to the menu in 5 seconds"};
    const int32_t lineFonts[3] = {FONT_RED, FONT_WHITE, FONT_GREY};
    std::vector<Glyph> header;
    layout(header, 12, FONT_ORANGE, kTitle);
    // The first line is presented as it comes, as a task's first line is;
    // every frame after it shows all three.
    for (size_t at = 0; at < shots.size(); at++) {
        SCOPED_TRACE(testing::Message() << "frame " << at);
        EXPECT_EQ(shots[at].header, header);
        for (int32_t r = 0; r < 3; r++) {
            std::vector<Glyph> expected;
            if (at > 0 || r == 0) layout(expected, 8, lineFonts[r], lines[r]);
            ASSERT_EQ(shots[at].rows[r], expected) << "row " << r;
        }
    }
    EXPECT_EQ(echo, std::string(lines[0]) + "\n" + lines[1] + "\n" + lines[2] + "\n");
    EXPECT_EQ(ini_dryRun(), 1) << "the safety switch stays on";
}

// Five seconds by the framework's clock, however the count runs: the state
// ends within a frame or two after them and asks for unload.
TEST_F(NoButtonsTest, AsksForUnloadAfterFiveSeconds) {
    const struct {
        const char* what;
        uint32_t startMicros;
    } cases[] = {
        {"from zero", 0},
        {"across the count's wrap", 0xFFFFFFFFu - 2000000u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeClock::install(c.startMicros);
        z__fps_set();
        const uint32_t from = FakeClock::micros;
        run();
        const uint32_t took = FakeClock::lastRead - from;
        EXPECT_GE(took, 5000000u);
        EXPECT_LE(took, 5000000u + 2 * kFrameMicros);
        EXPECT_EQ(z_state_current(), unload);
        EXPECT_GE(shots.size(), 5000000u / kFrameMicros - 2);
        for (const Shot& shot : shots) ASSERT_EQ(shot.current, noButtons);
    }
}

TEST_F(NoButtonsTest, AQuitEndsItAtOnceWithoutUnload) {
    run(10);
    EXPECT_EQ(shots.size(), 11u) << "the quit is seen by the next frame's poll";
    EXPECT_EQ(z_state_current(), nullptr);
}

// ----- the real states ----------------------------------------------------

std::vector<State>* statesSeen = nullptr;

void noteState(void*) {
    if (statesSeen->empty() || statesSeen->back() != z_state_current())
        statesSeen->push_back(z_state_current());
}

// The framework as the program starts it up to the fonts, on a fast fake
// clock, with the artwork load cuts.
class NoButtonsRun : public ::testing::Test {
protected:
    void SetUp() override {
        rig::defaultSettings();
        zelSet.fps = 30;
        zel_set("title", "Kestrom");
        FakeClock::install(0, 1000);
        ASSERT_EQ(z_app_start("font"), 1);
        statesSeen = &seen;
        z_screen_custom(noteState, nullptr);
    }
    void TearDown() override {
        z_input_setHasButtons(-1);
        z_screen_custom(nullptr, nullptr);
        statesSeen = nullptr;
        z_app_stop();
        z_time_setSource(nullptr);
    }
    std::vector<State> seen;
};

// load's frames are presented while load is the state, this screen's while
// it is, unload's fade while unload is; then the run ends, and the program
// hands back to the firmware menu.
TEST_F(NoButtonsRun, WithoutButtonsTheSplashLeadsToTheScreenAndThenToTheEnd) {
    z_input_setHasButtons(0);
    StdoutCapture capture;
    z_state_go(load);
    z__state_run();
    const std::string echo = capture.text();
    EXPECT_EQ(seen, (std::vector<State>{load, noButtons, unload}));
    EXPECT_EQ(z_state_current(), nullptr);
    EXPECT_NE(echo.find("No buttons found\n"), std::string::npos) << echo;
    for (Input* control : controls) EXPECT_EQ(control, nullptr) << "unload released them";
}

}  // namespace
