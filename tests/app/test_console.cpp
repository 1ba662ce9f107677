// The console as a whole report, drawn with synthetic fonts and read back
// from the frame buffer: the view on it at the top, the middle and the end,
// the scroll bar's place and size, the first view the same as a console of
// only the last 18 lines, Up and Down with the menu widget's repeat timing,
// a page at a press of a page key and either end once it is held a second,
// the start and end keys, the clamping at both ends, the finished screen's
// wait (ended by MENU or a quit), and a report of
// 20,000 lines kept whole and freed; and, on the fake clock, the console's
// presentations while a task runs: at most one a frame period, a pending
// line shown by the next line or slow step once the period is up, the
// first line of a report at once, nothing pending lost at the end.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "support/gui_rig.h"

namespace {

using namespace gui_rig;
using rig::pushJoy;
using rig::pushQuit;

constexpr int32_t kButtonUp = 0, kButtonDown = 4, kButtonMenu = 8;

// The scroll keys as the tests hold them: by a letter, each the device's
// button (a joystick number) or a PC key, in ConsoleKeys' order.
struct ScrollKey {
    char letter;
    const char* binding;
    int32_t joystick;  // -1: a PC key
    SDLKey key;
};
constexpr ScrollKey kScrollKeys[] = {
    {'u', "wiz.Up", kButtonUp, SDLK_UNKNOWN}, {'d', "wiz.Down", kButtonDown, SDLK_UNKNOWN},
    {'l', "wiz.L", 10, SDLK_UNKNOWN},         {'r', "wiz.R", 11, SDLK_UNKNOWN},
    {'h', "pc.Home", -1, SDLK_HOME},          {'e', "pc.End", -1, SDLK_END},
};
constexpr size_t kScrollKeyCount = sizeof kScrollKeys / sizeof kScrollKeys[0];

// The keys an update's letter holds: one key's letter, or 'b' Up and Down,
// 'p' both page keys, 'x' Home and End, '.' none.
std::string heldBy(char letter) {
    switch (letter) {
        case 'b':
            return "ud";
        case 'p':
            return "lr";
        case 'x':
            return "he";
        case '.':
            return "";
        default:
            return std::string(1, letter);
    }
}
constexpr int32_t kTrackTop = 31, kTrackRows = 180;
constexpr int32_t kBarLeft = 314, kBarRight = 315;
constexpr Pixel kTrack = pack(48, 48, 48);
constexpr Pixel kThumb = pack(200, 200, 200);

// Line n (from 1) of a synthetic report: n % 60 + 1 glyphs in font n % 6,
// so that neighbouring rows always differ.
std::string lineText(int32_t n) { return std::string(n % 60 + 1, 'x'); }
int32_t lineFont(int32_t n) { return n % 6; }

class ConsoleTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        for (size_t i = 0; i < kScrollKeyCount; i++)
            keyInputs[i] = z_input_set(kScrollKeys[i].binding);
        keys = {keyInputs[0], keyInputs[1], keyInputs[2], keyInputs[3], keyInputs[4], keyInputs[5]};
        menuKey = z_input_set("wiz.Menu");
    }
    void TearDown() override {
        hold("");
        pushJoy(kButtonMenu, 0);
        z__input_get();
        for (Input* input : keyInputs) z_input_free(input);
        z_input_free(menuKey);
        GuiTest::TearDown();
    }
    // Presses and lets go of the scroll keys so that exactly those whose
    // letters are given are held.
    void hold(const std::string& letters) {
        for (size_t i = 0; i < kScrollKeyCount; i++) {
            const ScrollKey& k = kScrollKeys[i];
            const bool want = letters.find(k.letter) != std::string::npos;
            if (want == held[i]) continue;
            if (k.joystick >= 0)
                pushJoy(k.joystick, want);
            else
                rig::pushKey(k.key, want);
            held[i] = want;
        }
    }
    // One update a letter (see heldBy), after that update's input poll;
    // returns the view's first line index after each.
    std::vector<int32_t> play(ConsoleScroll* scroll, const char* letters) {
        std::vector<int32_t> views;
        for (const char* letter = letters; *letter != '\0'; letter++) {
            hold(heldBy(*letter));
            z_fps_start();
            gui_scrollInput(scroll, &keys);
            views.push_back(gui_consoleViewTop());
        }
        return views;
    }
    // Adds lines from..to of the synthetic report, their echo swallowed.
    void addLines(int32_t from, int32_t to) {
        StdoutCapture capture;
        for (int32_t n = from; n <= to; n++)
            gui_consoleLine(fonts[lineFont(n)], lineText(n).c_str());
    }
    // Checks that the 18 rows show lines first to first + 17 (as many as
    // there are), left of the scroll bar, and nothing below them.
    void expectView(int32_t first, int32_t total) {
        for (int32_t r = 0; r < CONSOLE_LINES; r++) {
            std::vector<Glyph> expected;
            if (first + r <= total) layout(expected, 8, lineFont(first + r), lineText(first + r));
            EXPECT_EQ(glyphsInRow(31 + 10 * r, 0, kBarLeft - 1, 0), expected)
                << "row " << r << " should show line " << first + r;
        }
    }
    // The scroll bar's column: {first row of the thumb, its rows}, {-1, 0}
    // when no bar is drawn; every other row of the track must be the track.
    std::pair<int32_t, int32_t> thumb() {
        int32_t top = -1, rows = 0, track = 0;
        for (int32_t y = kTrackTop; y < kTrackTop + kTrackRows; y++) {
            const Pixel p = pixelAt(kBarLeft, y);
            EXPECT_EQ(pixelAt(kBarRight, y), p) << "the bar is two pixels wide, row " << y;
            EXPECT_EQ(pixelAt(kBarLeft - 1, y), 0) << "row " << y;
            EXPECT_EQ(pixelAt(kBarRight + 1, y), 0) << "row " << y;
            if (p == kThumb) {
                if (top < 0) top = y - kTrackTop;
                rows++;
            } else if (p == kTrack) {
                track++;
            }
        }
        EXPECT_EQ(pixelAt(kBarLeft, kTrackTop - 1), 0);
        EXPECT_EQ(pixelAt(kBarLeft, kTrackTop + kTrackRows), 0);
        if (top < 0) {
            EXPECT_EQ(track, 0) << "a track without a thumb";
            return {-1, 0};
        }
        EXPECT_EQ(rows + track, kTrackRows) << "the bar covers the 18 rows";
        return {top, rows};
    }
    // Moves the view to line index `top` (0 for the first line).
    void scrollTo(int32_t top) {
        gui_scrollConsole(top - gui_consoleViewTop());
        ASSERT_EQ(gui_consoleViewTop(), top);
    }
    std::vector<Pixel> frame() const { return {z_pixels, z_pixels + z_width * z_height}; }

    Input* keyInputs[kScrollKeyCount] = {};
    bool held[kScrollKeyCount] = {};
    ConsoleKeys keys{};
    Input* menuKey = nullptr;
};

// ----- the view and the bar -------------------------------------------------

struct ViewCase {
    const char* name;
    int32_t total;  // lines in the report
    int32_t delta;  // one scroll from the first view (the last lines)
    int32_t top;  // the view's first line index then
    int32_t thumbTop;  // rows from the track's top, -1: no bar
    int32_t thumbRows;
};
void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }

class ConsoleViewTest : public ConsoleTest, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(ConsoleViewTest, ShowsTheLinesOfTheViewAndWhereItIs) {
    const ViewCase& c = GetParam();
    addLines(1, c.total);
    EXPECT_EQ(lines->items, c.total) << "every line is kept";
    gui_scrollConsole(c.delta);
    EXPECT_EQ(gui_consoleViewTop(), c.top);
    gui_draw(nullptr);
    expectView(c.top + 1, c.total);
    EXPECT_EQ(thumb(), std::make_pair(c.thumbTop, c.thumbRows));
}

// With 36 lines the thumb is half the track (90 rows) and moves 90 rows
// over the 18 steps of the view; 180 * 18 / 19 = 170 rows for 19 lines.
INSTANTIATE_TEST_SUITE_P(Views, ConsoleViewTest,
                         ::testing::Values(ViewCase{"endAfterAKey", 36, 0, 18, 90, 90},
                                           ViewCase{"downAtTheEnd", 36, 5, 18, 90, 90},
                                           ViewCase{"middle", 36, -9, 9, 45, 90},
                                           ViewCase{"top", 36, -18, 0, 0, 90},
                                           ViewCase{"pastTheTop", 36, -100, 0, 0, 90},
                                           ViewCase{"oneLineUp", 19, -1, 0, 0, 170},
                                           ViewCase{"nineteenAtTheEnd", 19, 1, 1, 10, 170},
                                           ViewCase{"eighteenLines", 18, -1, 0, -1, 0},
                                           ViewCase{"eighteenLinesDown", 18, 1, 0, -1, 0},
                                           ViewCase{"oneLine", 1, -1, 0, -1, 0},
                                           ViewCase{"empty", 0, 1, 0, -1, 0}));

TEST_F(ConsoleTest, FirstViewIsTheLastEighteenLinesWithoutABar) {
    // What the console showed when it kept only the last 18 lines.
    addLines(13, 30);
    const std::vector<Pixel> eighteen = frame();
    gui_resetConsole();
    addLines(1, 30);
    EXPECT_EQ(gui_consoleViewTop(), 12);
    EXPECT_TRUE(frame() == eighteen) << "the screen after the last line";
    gui_draw(nullptr);
    EXPECT_TRUE(frame() == eighteen) << "drawn again before any key";
    EXPECT_EQ(thumb().first, -1);
}

TEST_F(ConsoleTest, TheBarStaysOnceShownAndGoesWithTheNextReport) {
    addLines(1, 30);
    EXPECT_EQ(gui_scrollConsole(1), 0) << "already at the end";
    gui_draw(nullptr);
    EXPECT_EQ(thumb(), std::make_pair(180 - 108, 108));
    EXPECT_EQ(gui_scrollConsole(-3), 1);
    EXPECT_EQ(gui_scrollConsole(3), 1);
    gui_draw(nullptr);
    EXPECT_EQ(thumb(), std::make_pair(180 - 108, 108)) << "back at the end, the bar stays";
    gui_resetConsole();
    EXPECT_EQ(lines->items, 0);
    EXPECT_EQ(gui_consoleViewTop(), 0);
    addLines(1, 30);
    EXPECT_EQ(thumb().first, -1) << "a new report starts without the bar";
    expectView(13, 30);
}

TEST_F(ConsoleTest, AScrolledViewStaysWhileLinesAreAdded) {
    addLines(1, 30);
    scrollTo(4);
    addLines(31, 32);
    EXPECT_EQ(gui_consoleViewTop(), 4);
    expectView(5, 32);
    scrollTo(14);
    addLines(33, 33);
    EXPECT_EQ(gui_consoleViewTop(), 15) << "a view on the last lines moves on";
    expectView(16, 33);
}

TEST_F(ConsoleTest, KeepsAWholeReportOfTwentyThousandLines) {
    constexpr int32_t kTotal = 20000;
    addLines(1, kTotal);
    ASSERT_EQ(lines->items, kTotal);
    EXPECT_EQ(gui_consoleViewTop(), kTotal - 18);
    expectView(kTotal - 17, kTotal);
    struct Place {
        int32_t top, thumbTop;
    };
    // The thumb keeps its least length of 4 rows, so it moves over 176.
    for (const Place& place : {Place{0, 0}, Place{9991, 88}, Place{kTotal - 18, 176}}) {
        SCOPED_TRACE(place.top);
        scrollTo(place.top);
        gui_draw(nullptr);
        expectView(place.top + 1, kTotal);
        EXPECT_EQ(thumb(), std::make_pair(place.thumbTop, 4));
    }
    const auto* first = static_cast<const ConsoleLine*>(z_list_peek(lines));
    EXPECT_EQ(first->text, lineText(1));
    gui_resetConsole();
    EXPECT_EQ(lines->items, 0);
    addLines(1, 3);
    expectView(1, 3);
}

// ----- keys -----------------------------------------------------------------

struct RepeatCase {
    const char* name;
    int32_t fps;
    int32_t start;  // the view's first line index before the first update
    // One update each, by the keys held then (see heldBy).
    const char* keys;
    std::vector<int32_t> views;  // the view's first line index after each
    int32_t total = 60;  // lines in the report
};
void PrintTo(const RepeatCase& c, std::ostream* os) { *os << c.name; }

class ScrollRepeatTest : public ConsoleTest, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(ScrollRepeatTest, MovesTheViewAsTheKeysAreHeld) {
    const RepeatCase& c = GetParam();
    zelSet.fps = c.fps;
    addLines(1, c.total);
    scrollTo(c.start);
    ConsoleScroll scroll = gui_makeScroll();
    EXPECT_EQ(scroll.pause, c.fps / 6);
    EXPECT_EQ(play(&scroll, c.keys), c.views);
}

std::vector<int32_t> repeat(int32_t value, int32_t times) {
    return std::vector<int32_t>(static_cast<size_t>(times), value);
}
std::vector<int32_t> join(std::initializer_list<std::vector<int32_t>> parts) {
    std::vector<int32_t> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// At 30 frames per second the pause is 5 updates, so a held key moves in
// updates 1, 7, 13; at 60 it is 10, so in updates 1, 12, 23.
INSTANTIATE_TEST_SUITE_P(
    Keys, ScrollRepeatTest,
    ::testing::Values(
        RepeatCase{"pressMovesAtOnce", 30, 20, ".u", {20, 19}},
        RepeatCase{"downMovesTowardsTheEnd", 30, 20, ".d", {20, 21}},
        RepeatCase{"heldAt30", 30, 20, ".uuuuuuuuuuuuu",
                   join({{20, 19}, repeat(19, 5), {18}, repeat(18, 5), {17}})},
        RepeatCase{"heldAt60", 60, 20, ".ddddddddddddddddddddddd",
                   join({{20, 21}, repeat(21, 10), {22}, repeat(22, 10), {23}})},
        RepeatCase{"releaseEndsThePause", 30, 20, ".u.u.d", {20, 19, 19, 18, 18, 19}},
        RepeatCase{"heldFromTheScreenBefore", 30, 20, "uuuuuuu", join({repeat(20, 5), {19, 19}})},
        RepeatCase{"upWinsOverDown", 30, 20, ".b", {20, 19}},
        RepeatCase{"heldAtTheTop", 30, 1, ".uuuuuuuuuuuuu", join({{1}, repeat(0, 13)})},
        RepeatCase{"heldAtTheEnd", 30, 41, ".dddddddd", join({{41}, repeat(42, 8)})},
        RepeatCase{
            "switchingKeysWaitsForThePause", 30, 20, ".uddddd", {20, 19, 19, 19, 19, 19, 19}}));

std::string times(char letter, int32_t count) {
    return std::string(static_cast<size_t>(count), letter);
}
const std::string kSecondUp = "." + times('l', 30), kSecondDown60 = "." + times('r', 60);
const std::string kAlmostASecond = "." + times('l', 29) + ".l";
const std::string kHeldOnFromBefore = times('l', 29);
const std::string kLinesWhilePaging = ".d" + times('p', 5) + "u";

// The page keys, and the start and end keys, on a report of 100 lines,
// whose last view starts at line 82; a page is the view's 18 lines. At 30
// frames per second a page key held for 30 updates (its press's included)
// goes on to the end; at 60, for 60. A page key held as the screen begins
// does not page, but held on for a second still goes on.
constexpr int32_t kLong = 100;
INSTANTIATE_TEST_SUITE_P(
    Pages, ScrollRepeatTest,
    ::testing::Values(RepeatCase{"pressPagesUp", 30, 40, ".l.", {40, 22, 22}, kLong},
                      RepeatCase{"pressPagesDown", 30, 40, ".r.", {40, 58, 58}, kLong},
                      RepeatCase{"pageUpStopsAtTheStart", 30, 10, ".l.l", {10, 0, 0, 0}, kLong},
                      RepeatCase{"pageDownStopsAtTheEnd", 30, 70, ".r.r", {70, 82, 82, 82}, kLong},
                      RepeatCase{"pageUpWinsOverPageDown", 30, 40, ".p", {40, 22}, kLong},
                      RepeatCase{"heldASecondGoesToTheStart", 30, 60, kSecondUp.c_str(),
                                 join({{60, 42}, repeat(42, 28), {0}}), kLong},
                      RepeatCase{"heldASecondAt60GoesToTheEnd", 60, 20, kSecondDown60.c_str(),
                                 join({{20, 38}, repeat(38, 58), {82}}), kLong},
                      RepeatCase{"releasedBeforeASecondOnlyPages", 30, 60, kAlmostASecond.c_str(),
                                 join({{60, 42}, repeat(42, 29), {24}}), kLong},
                      RepeatCase{"heldFromTheScreenBefore", 30, 60, kHeldOnFromBefore.c_str(),
                                 join({repeat(60, 28), {0}}), kLong},
                      RepeatCase{"linesAndPagesEachAct",
                                 30,
                                 40,
                                 kLinesWhilePaging.c_str(),
                                 {40, 41, 23, 23, 23, 23, 23, 22},
                                 kLong},
                      RepeatCase{"startAndEnd", 30, 40, ".h.e.", {40, 0, 0, 82, 82}, kLong},
                      RepeatCase{"startWinsOverEnd", 30, 40, ".x", {40, 0}, kLong},
                      RepeatCase{"startHeldFromTheScreenBefore", 30, 40, "h", {0}, kLong}));

TEST_F(ConsoleTest, ScrollInputAsksForADrawingWhenTheScreenChanges) {
    addLines(1, 30);
    ConsoleScroll scroll = gui_makeScroll();
    scroll.pause = 0;
    struct Step {
        char letter;  // the keys pressed then let go (see heldBy)
        int32_t redraw;
        int32_t top;
    };
    // Down at the end moves nothing but brings up the bar; Down, a page down
    // or End there then change nothing on the screen.
    const Step steps[] = {{'d', 1, 12}, {'d', 0, 12}, {'u', 1, 11}, {'.', 0, 11},
                          {'d', 1, 12}, {'r', 0, 12}, {'e', 0, 12}, {'l', 1, 0},
                          {'l', 0, 0},  {'h', 0, 0},  {'e', 1, 12}, {'h', 1, 0}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.letter);
        hold(heldBy(step.letter));
        z_fps_start();
        EXPECT_EQ(gui_scrollInput(&scroll, &keys), step.redraw);
        EXPECT_EQ(gui_consoleViewTop(), step.top);
        hold("");
        z_fps_start();
        gui_scrollInput(&scroll, &keys);  // let go: the pause ends
    }
}

// The first key that acts brings up the bar, whichever it is.
TEST_F(ConsoleTest, EveryScrollKeyBringsUpTheBar) {
    for (const char* letters : {"u", "d", "l", "r", "h", "e"}) {
        SCOPED_TRACE(letters);
        gui_resetConsole();
        addLines(1, 30);
        ConsoleScroll scroll = gui_makeScroll();
        scroll.pause = 0;
        scroll.pageHeld = 0;
        hold(letters);
        z_fps_start();
        EXPECT_EQ(gui_scrollInput(&scroll, &keys), 1);
        gui_draw(nullptr);
        EXPECT_NE(thumb().first, -1);
        hold("");
        z_fps_start();
    }
}

// ----- the finished screen's wait ---------------------------------------------

// A user at the finished screen: at presentation k (from 1) of the wait,
// presses or lets go of the buttons the script names for k; records the
// view and whether the frame showed it.
struct WaitScript {
    struct Act {
        int32_t frame, button, down;
    };
    std::vector<Act> acts;
    int32_t quitAt = -1;  // the presentation after which a quit is pushed
    int32_t frames = 0;
    std::vector<int32_t> views;  // the view's first line index at each presentation
    std::vector<int32_t> shownRow0Glyphs;  // glyphs on row 0 at each presentation
};

void actInWait(void* item) {
    auto* script = static_cast<WaitScript*>(item);
    script->frames++;
    script->views.push_back(gui_consoleViewTop());
    script->shownRow0Glyphs.push_back(static_cast<int32_t>(glyphsInRow(31, 0, 311, 0).size()));
    for (const WaitScript::Act& act : script->acts)
        if (act.frame == script->frames) pushJoy(act.button, act.down);
    if (script->frames == script->quitAt) pushQuit();
    if (script->frames == 200) {  // a wait that does not end: end it
        ADD_FAILURE() << "the wait did not end";
        pushJoy(kButtonMenu, 0);
        pushJoy(kButtonMenu, 1);
    }
}

TEST_F(ConsoleTest, WaitScrollsUntilMenuIsPressedAnew) {
    addLines(1, 40);
    // MENU is held as the wait begins: it counts after a release and a
    // new press. Up pressed at frame 2 moves the view in frame 3.
    WaitScript script;
    script.acts = {{2, kButtonUp, 1},   {3, kButtonUp, 0},   {4, kButtonMenu, 0},
                   {6, kButtonDown, 1}, {7, kButtonDown, 0}, {8, kButtonUp, 1},
                   {9, kButtonUp, 0},   {10, kButtonMenu, 1}};
    pushJoy(kButtonMenu, 1);
    z_fps_start();
    ASSERT_EQ(z_input_get(menuKey), 1);
    z_screen_custom(actInWait, &script);
    EXPECT_EQ(gui_waitScrolling(menuKey, nullptr, &keys), 1) << "ended by MENU";
    z_screen_custom(nullptr, nullptr);
    EXPECT_EQ(script.frames, 11) << "the new press is polled in the frame after it";
    EXPECT_EQ(z_input_get(menuKey), 0) << "the press is taken";
    const std::vector<int32_t> views = {22, 22, 21, 21, 21, 21, 22, 22, 21, 21, 21};
    EXPECT_EQ(script.views, views);
    // Line n has n % 60 + 1 glyphs: row 0 shows line 23, then 22, 23, 22.
    const std::vector<int32_t> row0 = {24, 24, 23, 23, 23, 23, 24, 24, 23, 23, 23};
    EXPECT_EQ(script.shownRow0Glyphs, row0) << "each move is drawn in its own frame";
}

TEST_F(ConsoleTest, WaitWithoutKeysLeavesTheFrameAsItWas) {
    addLines(1, 40);
    gui_draw(nullptr);
    const std::vector<Pixel> before = frame();
    WaitScript script;
    script.acts = {{5, kButtonMenu, 1}};
    z_screen_custom(actInWait, &script);
    gui_waitScrolling(menuKey, nullptr, &keys);
    z_screen_custom(nullptr, nullptr);
    EXPECT_EQ(script.frames, 6);
    EXPECT_TRUE(frame() == before);
}

// A quit request ends the wait at the poll that brings it, before the keys
// of that poll act or the frame is presented, and the wait says so.
TEST_F(ConsoleTest, QuitEndsTheWaitAtOnce) {
    addLines(1, 40);
    struct QuitCase {
        const char* what;
        int32_t quitAfter;  // presentations before the quit is pushed
        std::vector<int32_t> views;  // the view at each presentation
    };
    // Up pressed at presentation 1 moves the view in frame 2; the quit
    // pushed with a press of Up after presentation 3 leaves it where it was.
    const QuitCase cases[] = {{"before the wait", 0, {}}, {"after three frames", 3, {22, 21, 21}}};
    for (const QuitCase& c : cases) {
        SCOPED_TRACE(c.what);
        scrollTo(22);
        z_input_forgetQuit();
        WaitScript script;
        script.acts = {{1, kButtonUp, 1}, {2, kButtonUp, 0}, {c.quitAfter, kButtonUp, 1}};
        if (c.quitAfter == 0) pushQuit();
        script.quitAt = c.quitAfter;
        z_screen_custom(actInWait, &script);
        EXPECT_EQ(gui_waitScrolling(menuKey, nullptr, &keys), 0);
        z_screen_custom(nullptr, nullptr);
        EXPECT_EQ(script.views, c.views);
        EXPECT_EQ(gui_consoleViewTop(), c.views.empty() ? 22 : c.views.back());
        EXPECT_EQ(z_state_current(), nullptr) << "the quit was requested";
        pushJoy(kButtonUp, 0);
        z__input_get();
    }
}

// ----- presentations while a task runs -------------------------------------

// What reaches the console, one event a word: the clock reading in ms,
// then 'l' a line, 's' a slow step, 'e' the end of the task
// (gui_showPendingConsole) or 'r' a new report (gui_resetConsole), then '+'
// when the event presents the screen.
struct PaceCase {
    const char* name;
    int32_t fps;
    const char* events;
};
void PrintTo(const PaceCase& c, std::ostream* os) { *os << c.name; }

// What each presentation showed: the lines the console held and the
// glyphs on the row of the newest one.
struct Shown {
    int32_t lines;
    int32_t newestRowGlyphs;
    bool operator==(const Shown&) const = default;
};
std::vector<Shown> shown;
void noteShown(void*) {
    const int32_t items = lines->items;
    const int32_t row = std::min(items, CONSOLE_LINES) - 1;
    const auto glyphs = row < 0 ? 0 : glyphsInRow(31 + 10 * row, 0, 311, 0).size();
    shown.push_back({items, static_cast<int32_t>(glyphs)});
}

class PaceTest : public ConsoleTest, public ::testing::WithParamInterface<PaceCase> {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        rig::FakeClock::step = 0;  // the clock moves only when a case says
        shown.clear();
        z_screen_custom(noteShown, nullptr);
    }
};

TEST_P(PaceTest, PresentsAtMostOnceAFramePeriodAndNothingLate) {
    const PaceCase& c = GetParam();
    zelSet.fps = c.fps;
    z__fps_set();
    int32_t added = 0;
    size_t presentations = 0;
    std::vector<Shown> expected;
    StdoutCapture capture;
    std::istringstream events(c.events);
    for (std::string word; events >> word;) {
        SCOPED_TRACE(word);
        char* what = nullptr;
        rig::FakeClock::micros = static_cast<uint32_t>(strtoul(word.c_str(), &what, 10)) * 1000;
        const int32_t presents = what[1] == '+';
        switch (*what) {
            case 'l':
                added++;
                gui_consoleLine(fonts[lineFont(added)], lineText(added).c_str());
                break;
            case 's':
                gui_consoleSlowStep();
                break;
            case 'e':
                gui_showPendingConsole();
                break;
            case 'r':
                gui_resetConsole();
                added = 0;
                break;
        }
        ASSERT_EQ(shown.size() - presentations, static_cast<size_t>(presents));
        presentations = shown.size();
        // A presentation shows every line so far, the newest in its row.
        if (presents) expected.push_back({added, static_cast<int32_t>(lineText(added).size())});
    }
    EXPECT_EQ(shown, expected);
}

// At 30 frames per second a period is 33 ms, at 60 it is 16.
INSTANTIATE_TEST_SUITE_P(
    Pacing, PaceTest,
    ::testing::Values(PaceCase{"linesWithinAPeriodPresentOnce", 30, "0l+ 0l 1l 20l 32l 32e+ 32e"},
                      PaceCase{"linesSpreadOverTime", 30, "0l+ 10l 33l+ 34l 66l+ 200l+ 233l+ 240e"},
                      PaceCase{"slowStepsShowAPendingLineOnceThePeriodIsUp", 30,
                               "0l+ 5l 10s 32s 33s+ 40s 100s 101l+ 102l 300s+ 301e"},
                      PaceCase{"aNewReportShowsItsFirstLineAtOnce", 30,
                               "0l+ 10l 11r 12l+ 13l 14e+"},
                      PaceCase{"aWrappedClockPresents", 30, "4294960l+ 4294965l 2l+ 3l 36s+"},
                      PaceCase{"sixtyFramesASecond", 60, "0l+ 15l 16l+ 31s 32l+"}));

TEST_F(PaceTest, AThousandLinesAMillisecondApartPresentEveryPeriod) {
    zelSet.fps = 30;
    z__fps_set();
    std::vector<uint32_t> times;
    StdoutCapture capture;
    for (int32_t n = 1; n <= 1000; n++) {
        rig::FakeClock::micros = static_cast<uint32_t>(n - 1) * 1000;
        const size_t before = shown.size();
        gui_consoleLine(fonts[lineFont(n)], lineText(n).c_str());
        if (shown.size() > before) times.push_back(static_cast<uint32_t>(n - 1));
    }
    // At 0, 33, ..., 990 ms: 31 presentations for 1,000 lines.
    ASSERT_EQ(times.size(), 31u);
    for (size_t i = 0; i < times.size(); i++) EXPECT_EQ(times[i], 33 * i);
    gui_showPendingConsole();
    ASSERT_EQ(shown.size(), 32u) << "the lines after 990 ms are shown at the end";
    EXPECT_EQ(shown.back(), (Shown{1000, static_cast<int32_t>(lineText(1000).size())}));
}

}  // namespace
