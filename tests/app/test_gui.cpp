// Screen layout and console, drawn with synthetic fonts and solid sprites
// and read back from the frame buffer: the console's 18 rows and its
// echo, shortened lines, every bar, item and text position for two screen
// sizes, the footer's key names from the controls' labels (a PC's and the
// device's), the item highlight and the safety bar's texts.
#include "support/gui_rig.h"

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace gui_rig;

constexpr const char* ITEMS[] = {"Make INI files", "Find missing icons", "Delete unused INI files",
                                 "Exit"};

// The footer's glyphs from x 12 with the given key names for B, X, MENU
// and SELECT: each name white, its role blue, green separators.
std::vector<Glyph> footerGlyphs(const std::vector<std::string>& names) {
    const char* const roles[] = {" select", " cancel ", " exit", " toggle safety"};
    std::vector<Glyph> glyphs;
    int32_t x = 12;
    for (size_t i = 0; i < names.size(); i++) {
        if (i > 0) x = layout(glyphs, x, 5, " / ");
        x = layout(glyphs, x, 0, names[i]);
        x = layout(glyphs, x, 2, roles[i]);
    }
    return glyphs;
}

// A binding without the PC's keys: what the device, which registers none,
// binds of it.
std::string deviceBinding(const std::string& binding) {
    std::istringstream words(binding);
    std::string kept;
    for (std::string word; words >> word;) {
        if (word.back() == ',') word.pop_back();
        if (word.rfind("pc.", 0) != 0) kept += word + " ";
    }
    return kept;
}

int32_t showCount = 0;
void countShow(void*) { showCount++; }

class GuiLayoutTest : public GuiTest {
protected:
    void TearDown() override {
        if (menu) z_menu_free(menu);
        for (Input* input : inputs) z_input_free(input);
        freeControls();
        GuiTest::TearDown();
    }
    // The tool's controls, each bound as `bindingOf` makes of its binding.
    void makeControls(std::string (*bindingOf)(const std::string&)) {
        freeControls();
        for (int32_t i = 0; i < CONTROL_COUNT; i++)
            controls[i] = z_input_set(bindingOf(CONTROL_BINDINGS[i]).c_str());
    }
    void freeControls() {
        for (Input*& control : controls) {
            if (control) z_input_free(control);
            control = nullptr;
        }
    }
    void makeMenu() {
        for (const char* binding : {"wiz.Down", "wiz.Up", "wiz.B"})
            inputs.push_back(z_input_set(binding));
        menu = z_menu_set(inputs[0], inputs[1], inputs[2], nullptr, gui_freeItem);
        for (const char* text : ITEMS) {
            // The item keeps its own copy of the label.
            char label[64];
            strcpy(label, text);
            z_menu_addItem(menu, gui_makeItem(label));
            memset(label, 'Z', sizeof label - 1);
        }
    }
    MenuItem* item(int32_t index) {
        ListNode* node = menu->itemList->first->next;
        while (index-- > 0) node = node->next;
        return static_cast<MenuItem*>(node->content);
    }
    void select(int32_t index) {
        ListNode* node = menu->itemList->first->next;
        for (int32_t i = 0; i < index; i++) node = node->next;
        menu->selectedNode = node;
        menu->selectedIndex = index;
    }
    // The glyphs of row y inside a bar drawn at x 4, read against the bar.
    std::vector<Glyph> barGlyphs(int32_t y) {
        return glyphsInRow(y, 4, z_width - 1, pixelAt(4, y));
    }

    Menu* menu = nullptr;
    std::vector<Input*> inputs;
};

// ----- console ------------------------------------------------------------

TEST_F(GuiLayoutTest, ConsoleShowsTheLastEighteenLinesAndEchoesEveryOne) {
    z_screen_custom(countShow, nullptr);
    showCount = 0;
    rig::FakeClock::step = 34000;  // each line more than a frame period after the last
    std::string expectedEcho;
    StdoutCapture capture;
    for (int32_t n = 1; n <= 19; n++) {
        const std::string text(n, 'x');
        gui_consoleLine(fonts[n % 6], text.c_str());
        expectedEcho += text + "\n";
        EXPECT_EQ(showCount, n) << "each line is presented at once";
    }
    EXPECT_EQ(capture.text(), expectedEcho);
    EXPECT_EQ(lines->items, 19) << "the console keeps the whole report";
    // Row r shows line r + 2 (r + 2 glyphs) in its own font.
    for (int32_t r = 0; r < 18; r++) {
        const int32_t n = r + 2;
        std::vector<Glyph> expected;
        layout(expected, 8, n % 6, std::string(n, 'x'));
        EXPECT_EQ(glyphsInRow(31 + 10 * r, 0, 319, 0), expected) << "row " << r;
        EXPECT_EQ(glyphsInRow(31 + 10 * r + GLYPH_HEIGHT, 0, 319, 0).size(), 0u);
    }
}

// A line too wide for the console is cut in its middle: its start and its
// end stay, so ten long names that differ only at their end show as ten
// different rows; each is echoed whole. The row is the line's start, "..."
// and its end, within 304 pixels, the end taking at most half the room.
// (The rows are told apart by their glyphs' places, so the names end in
// runs of different lengths.)
TEST_F(GuiLayoutTest, LongLinesAreCutInTheirMiddleOnScreenButEchoedWhole) {
    std::string echo;
    std::vector<std::string> texts;
    StdoutCapture capture;
    for (int32_t n = 1; n <= 10; n++) {
        texts.push_back(
            "Wrote /mnt/sd/game/A Rather Long Program Name That Goes On And On Past The "
            "Edge, Number " +
            std::string(static_cast<size_t>(n), 'x') + ".ini");
        gui_consoleLine(fonts[0], texts.back().c_str());
        echo += texts.back() + "\n";
    }
    EXPECT_EQ(capture.text(), echo);
    std::vector<std::vector<Glyph>> rows;
    for (int32_t r = 0; r < 10; r++) {
        SCOPED_TRACE(texts[r]);
        const std::string& text = texts[r];
        const std::vector<Glyph> row = glyphsInRow(31 + 10 * r, 0, 319, 0);
        for (const std::vector<Glyph>& other : rows) EXPECT_NE(row, other) << "two rows alike";
        rows.push_back(row);
        bool found = false;
        for (size_t head = 1; head < text.size() && !found; head++) {
            for (size_t tail = 1; head + tail < text.size() && !found; tail++) {
                const std::string end = text.substr(text.size() - tail);
                const std::string shown = text.substr(0, head) + "..." + end;
                std::vector<Glyph> expected;
                layout(expected, 8, 0, shown);
                if (expected != row) continue;
                found = true;
                EXPECT_LE(textWidth(shown), 304);
                EXPECT_LE(2 * textWidth(end), 304);
                EXPECT_NE(end.find(" " + std::string(static_cast<size_t>(r + 1), 'x') + ".ini"),
                          std::string::npos);
            }
        }
        EXPECT_TRUE(found) << "the row is no cut of the line that keeps its start and its end";
    }
}

// Characters the fonts lack: a letter with an accent is drawn as its base
// letter, any other as "?" (which no FAT name holds); nothing is dropped.
TEST_F(GuiLayoutTest, ConsoleDrawsAccentedLettersAsTheirBaseAndOthersAsAStandIn) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"Caf\xC3\xA9.ini", "Cafe.ini"},  // UTF-8 e with an acute accent
        {"\xC3\x91"
         "and\xC3\xBA.ini",
         "Nandu.ini"},  // N with a tilde, u with an acute
        {"\xC5\xBD\xC4\x8F"
         "ar \xC3\x98l",
         "Zdar Ol"},  // Latin Extended-A, and O with a stroke
        {"\xE6\x97\xA5\xE6\x9C\xAC.ini", "??.ini"},  // two CJK characters
        {"\xC3\x86on \xC3\x9F", "?on ?"},  // letters with no base letter
        {"a\xE9`b", "ae?b"},  // a Latin-1 byte; a sign the fonts lack
        {"\xF0\x9F\x8E\xAE x\xC3", "? x?"},  // a four-byte character; a cut sequence
    };
    StdoutCapture capture;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        gui_resetConsole();
        gui_consoleLine(fonts[4], c.text);
        std::vector<Glyph> expected;
        layout(expected, 8, 4, c.shown);
        EXPECT_EQ(glyphsInRow(31, 0, 319, 0), expected);
    }
}

TEST_F(GuiLayoutTest, ResetEmptiesTheConsole) {
    StdoutCapture capture;
    gui_consoleLine(fonts[0], "one");
    gui_consoleLine(fonts[0], "two");
    gui_resetConsole();
    EXPECT_EQ(lines->items, 0);
    gui_draw(nullptr);
    EXPECT_TRUE(glyphsInRow(31, 0, 319, 0).empty());
    gui_consoleLine(fonts[0], "three");
    EXPECT_EQ(lines->items, 1);
    EXPECT_STREQ(static_cast<ConsoleLine*>(z_list_peek(lines))->text, "three");
}

// ----- layout -------------------------------------------------------------

// Checks that a w x h rectangle of one colour sits at (x, y) on black.
void expectBar(int32_t x, int32_t y, int32_t w, int32_t h, Pixel colour, const char* what) {
    SCOPED_TRACE(what);
    for (auto [px, py] : {std::pair{x, y}, {x + w - 1, y}, {x, y + h - 1}, {x + w - 1, y + h - 1}})
        EXPECT_EQ(pixelAt(px, py), colour) << "corner " << px << "," << py;
    for (auto [px, py] : {std::pair{x - 1, y}, {x + w, y}, {x, y - 1}, {x, y + h}})
        EXPECT_EQ(pixelAt(px, py), 0) << "outside " << px << "," << py;
}

struct ScreenSize {
    int32_t width;
    int32_t height;
    int32_t titleRight;  // z_width - 12
    int32_t menuBarTop;  // safety bar above the footer
    int32_t footerTop;
    int32_t consoleBarTop;
};
void PrintTo(const ScreenSize& s, std::ostream* os) { *os << s.width << "x" << s.height; }

class GuiSizeTest : public GuiLayoutTest, public ::testing::WithParamInterface<ScreenSize> {
protected:
    void SetUp() override {
        GuiLayoutTest::SetUp();
        const ScreenSize& s = GetParam();
        target.assign(static_cast<size_t>(s.width) * s.height, 0x1234);
        z_screen_setTarget(target.data(), s.width, s.height);
        gui_setCurrentTask("Pick a task");
    }
    void TearDown() override {
        z_screen_resetTarget();
        GuiLayoutTest::TearDown();
    }
    void expectHeader() {
        const ScreenSize& s = GetParam();
        expectBar(4, 4, 312, 23, SPRITE_COLOURS[1], "header");
        std::vector<Glyph> expected;
        layout(expected, 12, 3, "Pick a task");
        // The version digits overdraw the white ones in grey.
        const int32_t titleLeft = s.titleRight - textWidth("Kestrom 1.1");
        const int32_t versionLeft = s.titleRight - textWidth("1.1");
        layout(expected, titleLeft, 6, "Kestrom ");
        layout(expected, versionLeft, 7, "1.1");
        EXPECT_EQ(barGlyphs(12), expected);
        EXPECT_EQ(expected.back().x + glyphWidth('1'), s.titleRight);
    }
    void expectSafetyBar(int32_t top) {
        expectBar(4, top, 312, 17, SPRITE_COLOURS[0], "safety bar");
        std::vector<Glyph> expected;
        int32_t x = layout(expected, 12, 0, "Safety ");
        x = layout(expected, x, 6, "ON");
        layout(expected, x, 0, " - Files will not be written");
        EXPECT_EQ(barGlyphs(top + 5), expected);
    }
    std::vector<Pixel> target;
};

TEST_P(GuiSizeTest, MenuScreenPlacesEveryPart) {
    const ScreenSize& s = GetParam();
    makeMenu();
    makeControls([](const std::string& binding) { return binding; });
    gui_draw(menu);
    EXPECT_EQ(pixelAt(0, 0), 0) << "the screen is cleared first";
    expectHeader();
    for (int32_t i = 0; i < 4; i++) {
        SCOPED_TRACE(ITEMS[i]);
        const int32_t y = 31 + 19 * i;
        expectBar(4, y, 312, 17, pixelAt(4, y), "item");
        if (i > 0) {
            EXPECT_EQ(pixelAt(4, y), SPRITE_COLOURS[2]) << "not highlighted";
        }
        std::vector<Glyph> expected;
        layout(expected, 12, 6, ITEMS[i]);
        EXPECT_EQ(barGlyphs(y + 5), expected);
    }
    EXPECT_EQ(31 + 19 * 3, 88);
    for (int32_t y = 31 + 19 * 3 + 17; y < s.menuBarTop; y++) ASSERT_EQ(pixelAt(4, y), 0) << y;
    expectSafetyBar(s.menuBarTop);
    expectBar(4, s.footerTop, 312, 23, SPRITE_COLOURS[1], "footer");
    EXPECT_EQ(barGlyphs(s.footerTop + 8), footerGlyphs({"Z", "X", "ENTER", "C"}));
}

// The footer names the key that plays each role: the label of the control
// (its first registered button), in capitals. On a PC the bindings' keys
// come first; the device registers no PC key, so its buttons name them.
TEST_F(GuiLayoutTest, FooterNamesTheKeysOfTheControls) {
    const struct {
        const char* what;
        std::string (*bindingOf)(const std::string&);
        std::vector<std::string> names;
    } cases[] = {
        {"a PC", [](const std::string& binding) { return binding; }, {"Z", "X", "ENTER", "C"}},
        {"the device", deviceBinding, {"B", "X", "MENU", "SELECT"}},
        // Not the tool's own: a control bound to nothing names no key.
        {"bound to nothing",
         [](const std::string&) { return std::string("pc.Nothing"); },
         {"", "", "", ""}},
    };
    makeMenu();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        makeControls(c.bindingOf);
        gui_draw(menu);
        EXPECT_EQ(barGlyphs(212 + 8), footerGlyphs(c.names));
    }
    freeControls();
    gui_draw(menu);
    EXPECT_EQ(barGlyphs(212 + 8), footerGlyphs({"", "", "", ""})) << "without controls";
}

TEST_P(GuiSizeTest, ConsoleScreenHasNoFooterAndTheBarAtTheBottom) {
    const ScreenSize& s = GetParam();
    StdoutCapture capture;
    gui_consoleLine(fonts[5], "Reading");
    expectHeader();
    expectSafetyBar(s.consoleBarTop);
    EXPECT_EQ(pixelAt(4, s.footerTop), 0);
    EXPECT_EQ(pixelAt(4, s.menuBarTop), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, GuiSizeTest,
                         ::testing::Values(ScreenSize{320, 240, 308, 193, 212, 218},
                                           ScreenSize{400, 300, 388, 253, 272, 278}));

// ----- safety bar ---------------------------------------------------------

struct BarCase {
    int32_t dryRun;
    int32_t changesMade;  // the console shows the changes a dry run offered, made with B
    int32_t console;
    int32_t top;
    int32_t bar;  // the sprite behind the text
    const char* state;
    const char* tail;
};
void PrintTo(const BarCase& c, std::ostream* os) {
    *os << c.state << (c.changesMade ? " after B" : "") << (c.console ? " console" : " menu");
}

class SafetyBarTest : public GuiLayoutTest, public ::testing::WithParamInterface<BarCase> {
    void TearDown() override {
        gui_setChangesMade(0);
        GuiLayoutTest::TearDown();
    }
};

// ON and OFF differ by their bar's colour as well as their word, and no
// bar contradicts the card: OFF never says files will not be written, nor
// does the console of changes made with B.
TEST_P(SafetyBarTest, ShowsTheSwitch) {
    const BarCase& c = GetParam();
    dryRun = c.dryRun;
    gui_setChangesMade(c.changesMade);
    drawDryRun(c.console);
    expectBar(4, c.top, 312, 17, SPRITE_COLOURS[c.bar], "bar");
    std::vector<Glyph> expected;
    int32_t x = layout(expected, 12, 0, "Safety ");
    x = layout(expected, x, 6, c.state);
    layout(expected, x, 0, c.tail);
    EXPECT_EQ(barGlyphs(c.top + 5), expected);
}

constexpr const char* kWillNot = " - Files will not be written";
constexpr const char* kWill = " - Files will be written";
constexpr const char* kMade = " - The changes shown were made";
INSTANTIATE_TEST_SUITE_P(Switch, SafetyBarTest,
                         ::testing::Values(BarCase{1, 0, 1, 218, SPRITE_SAFETY_BAR, "ON", kWillNot},
                                           BarCase{0, 0, 1, 218, SPRITE_SAFETY_OFF, "OFF", kWill},
                                           BarCase{1, 0, 0, 193, SPRITE_SAFETY_BAR, "ON", kWillNot},
                                           BarCase{0, 0, 0, 193, SPRITE_SAFETY_OFF, "OFF", kWill},
                                           BarCase{1, 1, 1, 218, SPRITE_SAFETY_BAR, "ON", kMade},
                                           BarCase{1, 1, 0, 193, SPRITE_SAFETY_BAR, "ON", kWillNot},
                                           BarCase{0, 1, 1, 218, SPRITE_SAFETY_OFF, "OFF", kWill}));

// ----- highlight ----------------------------------------------------------

TEST_F(GuiLayoutTest, HeldSelectionReachesFullHighlightAfterEightDrawings) {
    makeMenu();
    for (int32_t n = 1; n <= 8; n++) {
        gui_draw(menu);
        EXPECT_EQ(item(0)->highlight, 32 * n);
    }
    EXPECT_EQ(pixelAt(4, 31), SPRITE_COLOURS[3]);
    gui_draw(menu);
    EXPECT_EQ(item(0)->highlight, 256);
    select(1);
    for (int32_t n = 1; n <= 8; n++) {
        gui_draw(menu);
        EXPECT_EQ(item(0)->highlight, 256 - 32 * n);
        EXPECT_EQ(item(1)->highlight, 32 * n);
    }
    EXPECT_EQ(pixelAt(4, 31), SPRITE_COLOURS[2]);
    EXPECT_EQ(pixelAt(4, 50), SPRITE_COLOURS[3]);
    for (int32_t i : {2, 3}) EXPECT_EQ(item(i)->highlight, 0);
}

TEST_F(GuiLayoutTest, PartialHighlightBlendsBetweenTheTwoSprites) {
    makeMenu();
    gui_draw(menu);
    const Pixel partial = pixelAt(4, 31);
    EXPECT_NE(partial, SPRITE_COLOURS[2]);
    EXPECT_NE(partial, SPRITE_COLOURS[3]);
    EXPECT_EQ(pixelAt(4, 50), SPRITE_COLOURS[2]);
}

TEST_F(GuiLayoutTest, SwitchingEveryDrawingNeverReachesFullHighlight) {
    makeMenu();
    for (int32_t n = 0; n < 20; n++) {
        select(n % 2);
        gui_draw(menu);
        for (int32_t i = 0; i < 4; i++) ASSERT_LT(item(i)->highlight, 256) << n;
    }
}

TEST_F(GuiLayoutTest, CurrentTaskShowsFromTheNextDrawing) {
    char title[32] = "First";
    gui_setCurrentTask(title);
    strcpy(title, "Gone");
    gui_setCurrentTask("Second");
    gui_draw(nullptr);
    std::vector<Glyph> expected;
    layout(expected, 12, 3, "Second");
    std::vector<Glyph> row = barGlyphs(12);
    row.resize(expected.size());
    EXPECT_EQ(row, expected);
    EXPECT_STREQ(currentTask, "Second");
}

}  // namespace
