// The task menu and the location menu run as real states on the dummy
// video driver. Joystick events pushed into SDL's queue drive them, and a
// screen hook sees every presented frame: it records what was shown and
// pushes the events scripted for the following frames.
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "assets.h"
#include "card.h"
#include "ini.h"
#include "states.h"
#include "support/gui_rig.h"

namespace {

using namespace gui_rig;

constexpr int32_t UP = 0;
constexpr int32_t DOWN = 4;
constexpr int32_t MENU = 8;
constexpr int32_t SELECT = 9;
constexpr int32_t B = 13;
constexpr int32_t X = 14;

constexpr int32_t QUIT = -1;  // not a button: the window closed

struct Event {
    int32_t button;
    int32_t down;
};

void push(const Event& e) {
    if (e.button == QUIT) return rig::pushQuit();
    SDL_Event event{};
    event.type = e.down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
    event.jbutton.button = static_cast<Uint8>(e.button);
    event.jbutton.state = e.down ? SDL_PRESSED : SDL_RELEASED;
    SDL_PushEvent(&event);
}

// What one presented frame showed.
struct Shot {
    State current;
    int32_t unchanged;
    int32_t dryRun;
    Pixel header;
    Pixel items[4];
    std::vector<Glyph> bar;  // the menu screen's safety bar texts
    Pixel barColour = 0;  // the safety bar's own colour
};

constexpr int32_t MENU_BAR_TEXT_Y = 193 + 5;
constexpr int32_t FRAME_LIMIT = 60;  // a state still running then is stopped

class FrontTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        for (int32_t i = 0; i < CONTROL_COUNT; i++) controls[i] = z_input_set(CONTROL_BINDINGS[i]);
    }
    void TearDown() override {
        z_screen_custom(nullptr, nullptr);
        for (Input*& control : controls) {
            z_input_free(control);
            control = nullptr;
        }
        GuiTest::TearDown();
    }

    // Runs a state as the state machine would, with `script[n]` pushed after
    // the n-th presented frame (0: before the state starts).
    void runState(State state) {
        startScript();
        z_state_go(state);
        z_state_unchanged = 1;
        state();
        z_screen_custom(nullptr, nullptr);
    }
    void startScript() {
        shots.clear();
        for (const Event& e : script[0]) push(e);
        z_screen_custom(onShow, this);
    }
    static void onShow(void* self) { static_cast<FrontTest*>(self)->record(); }
    virtual void record() {
        Shot shot{z_state_current(), z_state_unchanged, dryRun, pixelAt(4, 4), {}, {}};
        for (int32_t i = 0; i < 4; i++) shot.items[i] = pixelAt(4, 31 + 19 * i);
        // The bar's own colour at its left end, and the text drawn over it.
        shot.barColour = pixelAt(4, MENU_BAR_TEXT_Y);
        shot.bar = glyphsInRow(MENU_BAR_TEXT_Y, 4, 319, shot.barColour);
        shots.push_back(shot);
        const int32_t frame = static_cast<int32_t>(shots.size());
        for (const Event& e : script[frame]) push(e);
        if (frame >= FRAME_LIMIT) z_state_go(nullptr);
    }

    // The first visit of the process fades in; later tests start after it.
    void visitFrontOnce() {
        script = {{0, {{MENU, 1}}}};
        runState(front);
        script.clear();
        push({MENU, 0});
    }

    // Presses that move the selection down `steps` items and then accept
    // with `button`: each press lasts one frame, each release one frame.
    void chooseWith(int32_t steps, int32_t button) {
        script.clear();
        int32_t frame = 1;  // the first frame ends the new menu's pause
        for (int32_t i = 0; i < steps; i++) {
            script[frame++].push_back({DOWN, 1});
            script[frame++].push_back({DOWN, 0});
        }
        script[frame].push_back({button, 1});
    }

    std::vector<Glyph> barText(int32_t on) {
        std::vector<Glyph> expected;
        int32_t x = layout(expected, 12, 0, "Safety ");
        x = layout(expected, x, 6, on ? "ON" : "OFF");
        layout(expected, x, 0, on ? " - Files will not be written" : " - Files will be written");
        return expected;
    }

    std::map<int32_t, std::vector<Event>> script;
    std::vector<Shot> shots;
};

// ----- the first visit ----------------------------------------------------

// The fade belongs to the first visit of the whole process, so it is checked
// in a fresh copy of the test program.
TEST_F(FrontTest, OnlyTheFirstVisitFadesInFromBlack) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto firstAndSecondVisit = [this] {
        script = {{0, {{MENU, 1}}}};
        runState(front);
        const std::vector<Shot> first = shots;
        script = {{0, {{MENU, 1}}}};
        runState(front);
        // At 30 frames per second the fade shows 9 frames, black first,
        // then the menu's own frame; a later visit shows only that frame.
        const bool faded =
            first.size() == 10 && first[0].header == 0 && first[8].header == SPRITE_COLOURS[1];
        const bool plain = shots.size() == 1 && shots[0].header == SPRITE_COLOURS[1];
        const bool bothLeave = first.back().current == unload && shots.back().current == unload;
        exit(faded && plain && bothLeave ? 0 : 1);
    };
    EXPECT_EXIT(firstAndSecondVisit(), ::testing::ExitedWithCode(0), "");
}

// ----- the two menus ------------------------------------------------------

struct MenuState {
    const char* name;
    State state;
    State onFirstItem;  // what accepting the first item requests
};
void PrintTo(const MenuState& m, std::ostream* os) { *os << m.name; }

const MenuState MENU_STATES[] = {{"front", front, iniMake}, {"iniMake", iniMake, iniWork}};

class BothMenusTest : public FrontTest, public ::testing::WithParamInterface<MenuState> {
protected:
    void SetUp() override {
        FrontTest::SetUp();
        visitFrontOnce();
        startPath = nullptr;
    }
};

TEST_P(BothMenusTest, SelectFlipsTheSwitchAndTheBarOnTheSameFrame) {
    script = {{0, {{SELECT, 1}}}, {1, {{SELECT, 0}}}, {2, {{SELECT, 1}}}, {3, {{MENU, 1}}}};
    runState(GetParam().state);
    ASSERT_EQ(shots.size(), 4u);
    const int32_t expected[] = {0, 0, 1, 1};
    for (size_t i = 0; i < shots.size(); i++) {
        EXPECT_EQ(shots[i].dryRun, expected[i]) << "frame " << i + 1;
        EXPECT_EQ(shots[i].bar, barText(expected[i])) << "frame " << i + 1;
        EXPECT_EQ(shots[i].barColour,
                  SPRITE_COLOURS[expected[i] ? SPRITE_SAFETY_BAR : SPRITE_SAFETY_OFF])
            << "frame " << i + 1 << ": ON and OFF stand on bars of their own colour";
    }
    EXPECT_EQ(z_state_current(), unload);
}

TEST_P(BothMenusTest, MenuWinsOverAPendingChoice) {
    script = {{0, {{B, 1}}}, {1, {{MENU, 1}}}};
    runState(GetParam().state);
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(shots[0].unchanged, 1) << "the choice is read one frame later";
    EXPECT_EQ(z_state_current(), unload);
    EXPECT_EQ(startPath, nullptr);
}

TEST_P(BothMenusTest, ChoiceIsActedOnInTheNextFrameWithoutReadingSelect) {
    script = {{0, {{B, 1}}}, {1, {{SELECT, 1}}}};
    runState(GetParam().state);
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(z_state_current(), GetParam().onFirstItem);
    EXPECT_EQ(dryRun, 1);
    EXPECT_EQ(z_input_get(controls[5]), 1) << "the press is left for the next screen";
    EXPECT_EQ(z_input_get(controls[3]), 0) << "the menu took back its accept press";
}

// A choice is acted on in the frame after it, but a quit polled in that
// frame wins: the menu leaves with nothing requested over the quit.
TEST_P(BothMenusTest, AQuitWinsOverAChoiceAndMenu) {
    script = {{0, {{B, 1}}}, {1, {{QUIT, 1}, {MENU, 1}}}};
    runState(GetParam().state);
    ASSERT_EQ(shots.size(), 2u);
    EXPECT_EQ(z_state_current(), nullptr);
    EXPECT_EQ(startPath, nullptr);
}

TEST_P(BothMenusTest, MenuLeavesAtOnce) {
    script = {{0, {{MENU, 1}}}};
    runState(GetParam().state);
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(z_state_current(), unload);
    EXPECT_EQ(z_input_get(controls[0]), 0);
}

INSTANTIATE_TEST_SUITE_P(Menus, BothMenusTest, ::testing::ValuesIn(MENU_STATES),
                         [](const auto& info) { return std::string(info.param.name); });

// ----- choices ------------------------------------------------------------

struct Choice {
    const char* name;
    State state;
    int32_t steps;  // presses of Down before the decision
    int32_t button;  // B or X
    State next;
    int32_t location;  // index into locations, or -1: startPath untouched
    const char* task = nullptr;  // the task chosen, by its word, or null: untouched
};
void PrintTo(const Choice& c, std::ostream* os) { *os << c.name; }

class ChoiceTest : public FrontTest, public ::testing::WithParamInterface<Choice> {
protected:
    void SetUp() override {
        FrontTest::SetUp();
        visitFrontOnce();
    }
};

TEST_P(ChoiceTest, RequestsTheChosenState) {
    const Choice& c = GetParam();
    const Location* before = &locations[LOCATION_SD];
    startPath = before;
    const Task* taskBefore = &TASKS[TASK_COUNT - 1];
    chosenTask = taskBefore;
    chooseWith(c.steps, c.button);
    runState(c.state);
    EXPECT_EQ(z_state_current(), c.next);
    EXPECT_EQ(startPath, c.location < 0 ? before : &locations[c.location]);
    EXPECT_EQ(chosenTask, c.task != nullptr ? task_named(c.task) : taskBefore);
    // Moves take two frames each, the decision one, acting on it one more.
    const int32_t frames = c.next ? 1 + 2 * c.steps + 2 : FRAME_LIMIT;
    EXPECT_EQ(static_cast<int32_t>(shots.size()), frames);
}

INSTANTIATE_TEST_SUITE_P(
    Menus, ChoiceTest,
    ::testing::Values(Choice{"MakeIniFiles", front, 0, B, iniMake, -1, "make"},
                      Choice{"FindMissingIcons", front, 1, B, iniWork, -1, "icons"},
                      Choice{"DeleteUnusedIniFiles", front, 2, B, iniWork, -1, "delete"},
                      Choice{"UndoLastRun", front, 3, B, iniWork, -1, "undo"},
                      Choice{"CardStatus", front, 4, B, iniWork, -1, "status"},
                      Choice{"Exit", front, 5, B, unload, -1},
                      Choice{"XDoesNothingInTheTaskMenu", front, 2, X, nullptr, -1},
                      Choice{"GameFolder", iniMake, 0, B, iniWork, LOCATION_GAME},
                      Choice{"EntireSdCard", iniMake, 1, B, iniWork, LOCATION_SD},
                      Choice{"InternalMemory", iniMake, 2, B, iniWork, LOCATION_NAND},
                      Choice{"Back", iniMake, 3, B, front, -1},
                      Choice{"XCancels", iniMake, 2, X, front, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// ----- the road through a task --------------------------------------------

// Runs the state machine from the task menu: "Find missing icons", MENU in
// the finished task, and the first frame of the task menu again.
class RoadTest : public FrontTest {
protected:
    void SetUp() override {
        FrontTest::SetUp();
        visitFrontOnce();
        char pattern[] = "/tmp/kestrom_front_XXXXXX";
        root = mkdtemp(pattern);
        for (const char* dir : {"/mnt", "/mnt/sd", "/mnt/sd/game"})
            mkdir((root + dir).c_str(), 0755);
        char message[512];
        card_configure(root.c_str(), nullptr, nullptr, message, sizeof message);
    }
    void TearDown() override {
        for (const char* dir : {"/mnt/sd/game", "/mnt/sd", "/mnt", ""}) rmdir((root + dir).c_str());
        char message[512];
        card_configure(nullptr, nullptr, nullptr, message, sizeof message);
        FrontTest::TearDown();
    }
    void record() override {
        const State current = z_state_current();
        if (current == iniWork && z_state_unchanged) {
            if (!inTask) push({MENU, 1});
            inTask = true;
            return;
        }
        if (inTask && current == front) {
            backInFront = true;
            FrontTest::record();
            z_state_go(nullptr);
            return;
        }
        FrontTest::record();
    }

    std::string root;
    bool inTask = false;
    bool backInFront = false;
};

TEST_F(RoadTest, ReturningFromATaskShowsTheTaskMenuFreshWithoutAFade) {
    chooseWith(1, B);
    startScript();
    StdoutCapture capture;
    z_state_go(front);
    z__state_run();
    z_screen_custom(nullptr, nullptr);
    const std::string echo = capture.text();
    ASSERT_TRUE(inTask);
    ASSERT_TRUE(backInFront);
    EXPECT_NE(echo.find("Press MENU to continue\n"), std::string::npos);
    // The first frame after the task is already the menu, on the first item
    // with the others unlit.
    const Shot& first = shots.back();
    EXPECT_EQ(first.header, SPRITE_COLOURS[1]);
    EXPECT_NE(first.items[0], SPRITE_COLOURS[2]);
    EXPECT_NE(first.items[0], 0);
    for (int32_t i = 1; i < 4; i++) EXPECT_EQ(first.items[i], SPRITE_COLOURS[2]) << i;
    EXPECT_STREQ(currentTask, "Pick a task");
}

}  // namespace
