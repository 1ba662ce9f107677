// The task screens over the task library, run as real states on
// SDL's dummy video driver: each connects its task's lines to the console in
// the font of their kind, adds the hint line, shows the finished screen,
// waits for MENU and returns to the task menu; and each task reached
// through the real menus, with the safety switch flipped by SELECT or left
// on; and kestrom-cli, run on the same sample cards, giving the same lines
// and leaving the same card.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "assets.h"
#include "gui.h"
#include "ini.h"
#include "safety.h"
#include "states.h"
#include "support/cli_run.h"
#include "support/devices_rig.h"
#include "support/journal_craft.h"
#include "support/screen_rig.h"
#include "support/task_rig.h"
#include "sync.h"
#include "zel.h"

namespace {

using rig::pushJoy;
using screenrig::fontIndex;
using screenrig::menuPressed;
using screenrig::pressMenuWhenFinished;
using screenrig::runCaptured;

// ---- The framework, once per test program --------------------------------

// A strip of 93 two-pixel glyphs, each followed by its marker column, and a
// marker row below: enough for the font loader to cut a full font.
Sheet* makeFontStrip() {
    constexpr Pixel kLimit = 0x07E0, kClear = 0xF81F, kInk = 0xFFFF;
    constexpr int32_t kGlyphs = 93, kWidth = kGlyphs * 3 + 2, kHeight = 5;
    auto* pixels = static_cast<Pixel*>(z_mem_alloc(kWidth * kHeight * sizeof(Pixel)));
    for (int32_t y = 0; y < kHeight; y++)
        for (int32_t x = 0; x < kWidth; x++)
            pixels[y * kWidth + x] =
                y == kHeight - 1 ? kClear : (x % 3 == 2 && y == 0 ? kLimit : kInk);
    pixels[(kHeight - 1) * kWidth] = kLimit;  // glyph height: 4 rows
    pixels[kHeight * kWidth - 2] = kLimit;
    return z__blit_wrapSheet(pixels, kWidth, kHeight);
}

class ScreenEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        rig::defaultSettings();
        zelSet.fps = 30;
        rig::FakeClock::install(0, 5000);
        ASSERT_EQ(z_app_start("font"), 1);
        Sheet* strip = makeFontStrip();
        for (int32_t& font : fonts)
            font = z_font_load(strip, 0, 0, strip->width, strip->height, 1, Z_FONT_ALL);
        z_blit_freeSheet(strip);
        const int32_t heights[SPRITE_COUNT] = {17, 23, 17, 17, 17};
        for (int32_t i = 0; i < SPRITE_COUNT; i++)
            sprites[i] = z_blit_makeBlankSprite(312, heights[i]);
        gui_makeConsole();
        gui_setCurrentTask("Pick a task");
        for (int32_t i = 0; i < CONTROL_COUNT; i++) controls[i] = z_input_set(CONTROL_BINDINGS[i]);
        z_screen_custom(pressMenuWhenFinished, nullptr);
    }
    void TearDown() override {
        z_screen_custom(nullptr, nullptr);
        for (Input* control : controls) z_input_free(control);
        gui_freeConsole();
        z_app_stop();
        z_time_setSource(nullptr);
    }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new ScreenEnvironment);

// The hint line of a dry run's finished screen that found something to
// change: B (the key z on a PC) makes those changes.
const std::string kOffer = "Press Z to make these changes";

// The line a dry run's finished screen says before the hints.
const std::string kNothingChanged = "A dry run: nothing was changed";

// The echo of a task screen: the task's lines, then, after a dry run, that
// nothing was changed, then the hints: after a dry run whose summary counts
// something (its second word), the offer first.
std::string hinted(const std::string& taskLines, int32_t dry) {
    const size_t last = taskLines.rfind('\n', taskLines.size() - 2) + 1;
    const size_t space = taskLines.find(' ', last);
    const bool counted = space != std::string::npos && taskLines.compare(space, 3, " 0 ") != 0;
    return taskLines + (dry ? kNothingChanged + "\n" : "") + (dry && counted ? kOffer + "\n" : "") +
           "Press MENU to continue\n";
}
// The same with the safety switch as it is now.
std::string withHint(const std::string& taskLines) { return hinted(taskLines, dryRun); }
std::string screenListEcho(int32_t files, const taskrig::Lines& middle,
                           const std::string& summary) {
    return withHint(taskrig::listEcho(files, middle, summary));
}

// The task screen for the task of that word, run to its end with MENU
// pressed on the finished screen; what it printed.
std::string runTaskScreen(const char* word) {
    chosenTask = task_named(word);
    return runCaptured(iniWork);
}

// ---- Each task screen --------------------------------------------------------

struct ScreenCase {
    const char* name;
    const char* task;  // the task chosen in the task menu, by its word
    std::vector<std::pair<std::string, std::string>> files;  // under the card's root
    // The console afterwards: font index and text of every line.
    std::vector<std::pair<int32_t, std::string>> console;
    const char* working;  // the title while the task works
};

// The title shown at the first presentation of a task screen.
std::string firstTitle;
void noteTitleThenPressMenu(void* item) {
    if (firstTitle.empty() && currentTask != nullptr) firstTitle = currentTask;
    pressMenuWhenFinished(item);
}

TEST(TaskScreens, ShowEachLineInTheFontOfItsKindThenWaitForMenu) {
    const std::vector<ScreenCase> cases = {
        {"make",
         "make",
         {{"mnt/sd/game/a.gpe", "program"},
          {"mnt/sd/game/b.gpe", "program"},
          {"mnt/sd/game/b.ini", "path=\"/x/y.gpe\"\n"}},
         {{FONT_GREEN, "Reading current INI files"},
          {FONT_GREEN, "Found 0 good INI files"},
          {FONT_WHITE, "Wrote /mnt/sd/game/a.ini"},
          {FONT_WHITE, "Wrote /mnt/sd/game/b-1.ini"},
          {FONT_CAPS_ORANGE, "Done!"},
          {FONT_ORANGE, "Wrote 2 INI files"},
          {FONT_WHITE, kNothingChanged},
          {FONT_BLUE, kOffer},
          {FONT_BLUE, "Press MENU to continue"}},
         "Dry run, writing nothing..."},
        {"icons",
         "icons",
         {{"mnt/sd/game/f.ini", "path=\"/f/f.gpe\"\n"}, {"mnt/sd/game/f/f.png", "image"}},
         {{FONT_GREEN, "Reading INI files"},
          {FONT_GREEN, "Found 1 INI files"},
          {FONT_WHITE, "Updated f.ini - /f/f.png"},
          {FONT_CAPS_ORANGE, "Done!"},
          {FONT_ORANGE, "Found 1 icons"},
          {FONT_WHITE, kNothingChanged},
          {FONT_BLUE, kOffer},
          {FONT_BLUE, "Press MENU to continue"}},
         "Dry run, writing nothing..."},
        {"delete",
         "delete",
         {{"mnt/sd/game/gone.ini", "path=\"/gone.gpe\"\n"}},
         {{FONT_GREEN, "Reading INI files"},
          {FONT_GREEN, "Found 1 INI files"},
          {FONT_WHITE, "Deleted gone.ini"},
          {FONT_CAPS_ORANGE, "Done!"},
          {FONT_ORANGE, "Deleted 1 useless INI files"},
          {FONT_WHITE, kNothingChanged},
          {FONT_BLUE, kOffer},
          {FONT_BLUE, "Press MENU to continue"}},
         "Dry run, writing nothing..."},
        // A task that only reads: no dry run to speak of, nothing to offer.
        {"status",
         "status",
         {{"mnt/sd/game/a.gpe", "program"}, {"mnt/sd/game/gone.ini", "path=\"/gone.gpe\"\n"}},
         {{FONT_GREEN, "Reading the card"},
          {FONT_ORANGE, "Programs in the game folder: 1"},
          {FONT_ORANGE, "Programs without an INI file: 1"},
          {FONT_ORANGE, "INI files: 1"},
          {FONT_ORANGE, "INI files whose program is gone: 1"},
          {FONT_ORANGE, "INI files without a usable icon: 1"},
          {FONT_ORANGE, "Undo would take back: nothing"},
          {FONT_CAPS_ORANGE, "Done!"},
          {FONT_BLUE, "Press MENU to continue"}},
         "Reading the card..."},
    };
    for (const ScreenCase& c : cases) {
        SCOPED_TRACE(c.name);
        taskrig::Card card;
        for (const auto& [rel, bytes] : c.files) card.file(rel, bytes);
        dryRun = 1;
        startPath = &locations[LOCATION_GAME];
        firstTitle.clear();
        z_screen_custom(noteTitleThenPressMenu, nullptr);
        const std::string echo = runTaskScreen(c.task);
        z_screen_custom(pressMenuWhenFinished, nullptr);
        EXPECT_EQ(firstTitle, c.working) << "the title while the task works";
        std::vector<std::pair<int32_t, std::string>> console;
        std::string lines;
        while (z_list_iterate(::lines)) {
            auto* line = static_cast<ConsoleLine*>(::lines->current->content);
            console.emplace_back(fontIndex(line->font), line->text);
            lines += std::string(line->text) + "\n";
        }
        EXPECT_EQ(console, c.console);
        EXPECT_EQ(echo, lines) << "every console line is echoed, in order";
        EXPECT_STREQ(currentTask, "Finished");
        EXPECT_EQ(z_state_current(), front);
        EXPECT_EQ(menuPressed, 1) << "the screen waited for MENU";
    }
}

// Every console line is on standard output as soon as it is shown, not only
// once a buffer fills or the program ends: a pipe or a log sees each one.
TEST(TaskScreens, EveryLineReachesStandardOutputAtOnce) {
    char name[] = "/tmp/kestrom_echo_XXXXXX";
    const int file = mkstemp(name);
    ASSERT_GE(file, 0);
    unlink(name);
    fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(file, STDOUT_FILENO);
    gui_resetConsole();
    gui_consoleLine(fonts[FONT_WHITE], "first line");
    char seen[64] = {};
    const ssize_t got = pread(file, seen, sizeof seen - 1, 0);
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(file);
    EXPECT_EQ(got, 11);
    EXPECT_STREQ(seen, "first line\n");
}

// A failed item is shown in red, with its cause where the line and the
// cause fit the console's width together, else as it is.
TEST(TaskScreens, FailuresAreRedWithTheirCauseWhereItFits) {
    taskrig::Card card;
    const std::string longName = "a\"" + std::string(40, 'x');
    card.gameFile(longName + ".gpe", "program");
    card.gameFile("q\"t.gpe", "program");
    dryRun = 1;
    startPath = &locations[LOCATION_GAME];
    runTaskScreen("make");
    ASSERT_EQ(lines->items, 8);
    auto* third = static_cast<ConsoleLine*>(lines->first->next->next->next->content);
    auto* fourth = static_cast<ConsoleLine*>(lines->first->next->next->next->next->content);
    EXPECT_EQ(std::string(third->text), "Can't write /mnt/sd/game/" + longName + ".ini");
    EXPECT_STREQ(fourth->text,
                 "Can't write /mnt/sd/game/q\"t.ini: the name cannot stand in an INI file");
    EXPECT_EQ(fontIndex(third->font), FONT_RED);
    EXPECT_EQ(fontIndex(fourth->font), FONT_RED);
}

// A user at a long report's task screen: one act after each presentation
// of the finished screen ('u' Up pressed, '.' Up let go, 'q' the window
// closed, 'm' MENU pressed), and with `quitWhileWorking` the window closed
// while the task still works.
struct FinishedUser {
    const char* acts;
    int32_t quitWhileWorking;
    int32_t frames = 0;  // presentations of the finished screen
};

void actOnTheTaskScreen(void* item) {
    auto* user = static_cast<FinishedUser*>(item);
    if (currentTask == nullptr) return;
    if (strcmp(currentTask, "Finished") != 0) {
        if (user->quitWhileWorking) rig::pushQuit();
        user->quitWhileWorking = 0;
        return;
    }
    const size_t at = static_cast<size_t>(user->frames++);
    const char act = at < strlen(user->acts) ? user->acts[at] : '\0';
    if (act == 'u' || act == '.') pushJoy(0, act == 'u');
    if (act == 'q') rig::pushQuit();
    if (act == 'm') pushJoy(8, 1);
}

// The finished screen of a report longer than the console scrolls and, after
// MENU, goes to the task menu. A quit on the finished screen ends its wait
// at the next poll, and one during the task (its event waits in the queue
// while the task works) at the wait's first poll, before the screen shows:
// the task has run to its end, and the screen asks for no successor, so the
// quit's null state stands and the program ends.
TEST(TaskScreens, LongReportScrollsAndAQuitEndsTheFinishedScreen) {
    struct Case {
        const char* what;
        FinishedUser user;
        int32_t frames;
        int32_t viewTop;
        State next;
    };
    // 2 progress lines, 25 written, Done!, the count, that nothing was
    // changed, the offer to make the changes and the hint: the last view
    // starts at line 14.
    const Case cases[] = {
        {"Up twice, then MENU", {"u.u.m", 0}, 6, 12, front},
        {"Up twice, then the window closed", {"u.u.qm", 0}, 5, 12, nullptr},
        {"the window closed while the task works", {"m", 1}, 0, 14, nullptr},
    };
    taskrig::Card card;
    for (int32_t i = 0; i < 25; i++) card.gameFile("p" + std::to_string(i) + ".gpe", "program");
    dryRun = 1;
    startPath = &locations[LOCATION_GAME];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FinishedUser user = c.user;
        z_screen_custom(actOnTheTaskScreen, &user);
        const std::string echo = runTaskScreen("make");
        z_screen_custom(pressMenuWhenFinished, nullptr);
        EXPECT_EQ(lines->items, 32);
        EXPECT_EQ(std::count(echo.begin(), echo.end(), '\n'), 32) << "the task ran to its end";
        EXPECT_EQ(gui_consoleViewTop(), c.viewTop);
        EXPECT_EQ(user.frames, c.frames) << "MENU is seen in the frame after its press";
        EXPECT_EQ(z_state_current(), c.next);
        EXPECT_EQ(z_input_quitRequested(), c.next == nullptr);
        z_input_forgetQuit();
        pushJoy(0, 0);
    }
}

// The lines the console held at each presentation while the task worked.
std::vector<int32_t> workingShows;
void noteWorkingThenPressMenu(void* item) {
    if (currentTask != nullptr && strcmp(currentTask, "Finished") != 0)
        workingShows.push_back(lines->items);
    pressMenuWhenFinished(item);
}

// On the rig's clock (5 ms a reading, a period of 33 ms) the 32 lines come
// faster than a display could show them: fewer presentations than lines,
// the first line at once, and the last one, before the finished screen,
// shows every line.
TEST(TaskScreens, LinesArePresentedAtTheDisplaysPaceAndNoneIsLeftOut) {
    taskrig::Card card;
    for (int32_t i = 0; i < 25; i++) card.gameFile("p" + std::to_string(i) + ".gpe", "program");
    dryRun = 1;
    startPath = &locations[LOCATION_GAME];
    workingShows.clear();
    z_screen_custom(noteWorkingThenPressMenu, nullptr);
    const std::string echo = runTaskScreen("make");
    z_screen_custom(pressMenuWhenFinished, nullptr);
    EXPECT_EQ(std::count(echo.begin(), echo.end(), '\n'), 32) << "every line is echoed";
    ASSERT_GE(workingShows.size(), 2u);
    EXPECT_LT(workingShows.size(), 32u);
    EXPECT_EQ(workingShows.front(), 1) << "the first line is shown at once";
    EXPECT_EQ(workingShows.back(), 32) << "everything pending is shown before the finished screen";
}

// The icons task's second line ("Found 30 INI files") comes 5 ms after
// the first, too soon to be presented; then, for each INI file, the task
// lists the program's folder for an image and finds none, so no line comes
// for a while. Each listing is a slow step, and the one that comes once the
// period is up presents the pending line: some presentation shows exactly
// the first two lines.
TEST(TaskScreens, SlowStepsShowAPendingLineBeforeTheNextOne) {
    taskrig::Card card;
    for (int32_t i = 0; i < 30; i++) {
        const std::string name = "f" + std::to_string(i);
        card.gameFile(name + "/x.gpe", "program");
        card.gameFile(name + ".ini", "[info]\npath=\"/" + name + "/x.gpe\"\n");
    }
    dryRun = 1;
    workingShows.clear();
    z_screen_custom(noteWorkingThenPressMenu, nullptr);
    const std::string echo = runTaskScreen("icons");
    z_screen_custom(pressMenuWhenFinished, nullptr);
    EXPECT_EQ(echo, screenListEcho(30, {}, "Found 0 icons"));
    ASSERT_FALSE(workingShows.empty());
    EXPECT_EQ(workingShows.front(), 1);
    EXPECT_NE(std::find(workingShows.begin(), workingShows.end(), 2), workingShows.end())
        << "the second line waited for the next line: " << ::testing::PrintToString(workingShows);
}

// A real run syncs the card before "Done!", which may take seconds on a
// slow card: every line reported before it is on the screen meanwhile.
int32_t shownAtSync = -1;
int noteShownAtSync(int) {
    shownAtSync = workingShows.empty() ? 0 : workingShows.back();
    return 0;
}

TEST(TaskScreens, TheCardsSyncWaitsWithEveryLineShown) {
    taskrig::Card card;
    for (int32_t i = 0; i < 25; i++) card.gameFile("p" + std::to_string(i) + ".gpe", "program");
    dryRun = 0;
    startPath = &locations[LOCATION_GAME];
    workingShows.clear();
    shownAtSync = -1;
    sync_setCall(noteShownAtSync);
    z_screen_custom(noteWorkingThenPressMenu, nullptr);
    runTaskScreen("make");
    z_screen_custom(pressMenuWhenFinished, nullptr);
    sync_setCall(nullptr);
    dryRun = 1;
    EXPECT_EQ(shownAtSync, 27) << "the two opening lines and the 25 written";
}

// ---- Through the menus ---------------------------------------------------------

// A user at the buttons: each press waits until its screen has shown for a
// few frames, then holds the button until it has taken effect.
enum class Until { kTitleChanges, kSwitchFlips, kTwoFrames };

struct Press {
    const char* title;
    int32_t button;
    Until until;
};

struct User {
    std::vector<Press> presses;
    size_t next = 0;
    int32_t holding = 0;
    int32_t frames = 0;
    int32_t switchAtPress = 0;
};

constexpr int32_t kButtonMenu = 8, kButtonDown = 4, kButtonB = 13, kButtonSelect = 9;

int32_t pressDone(const User& user, const Press& press) {
    switch (press.until) {
        case Until::kTitleChanges:
            return strcmp(currentTask, press.title) != 0;
        case Until::kSwitchFlips:
            return dryRun != user.switchAtPress;
        case Until::kTwoFrames:
            return user.frames >= 2;
    }
    return 1;
}

// Called at every presentation; when every press is made, ends the run.
void actAsUser(void* item) {
    auto* user = static_cast<User*>(item);
    if (user->next == user->presses.size()) {
        z_state_go(nullptr);
        return;
    }
    const Press& press = user->presses[user->next];
    if (user->holding) {
        user->frames++;
        if (!pressDone(*user, press)) return;
        pushJoy(press.button, 0);
        user->holding = 0;
        user->frames = 0;
        user->next++;
    } else if (strcmp(currentTask, press.title) != 0) {
        user->frames = 0;
    } else if (++user->frames >= 3) {
        pushJoy(press.button, 1);
        user->holding = 1;
        user->frames = 0;
        user->switchAtPress = dryRun;
    }
}

// The presses that pick a menu item: Down to it, then B.
void pick(std::vector<Press>* presses, const char* title, int32_t item) {
    for (int32_t i = 0; i < item; i++) presses->push_back({title, kButtonDown, Until::kTwoFrames});
    presses->push_back({title, kButtonB, Until::kTitleChanges});
}

struct MenuCase {
    int32_t task;  // item of the task menu
    int32_t location;  // item of the location menu, for the make task
    int32_t safetyOff;
    std::vector<std::pair<std::string, std::string>> files;  // under the card's root
    std::string echo;  // without the hints
    std::vector<std::pair<std::string, std::string>> written;  // game folder files after
};

TEST(Menus, TasksRunThroughTheRealMenus) {
    const std::string icon = "path=\"/foo/foo.gpe\"\n";
    const std::vector<MenuCase> cases = {
        {0,
         1,
         1,
         {{"mnt/sd/apps/a.gpe", "program"}},
         taskrig::makeEcho(0, {"Wrote /mnt/sd/game/a.ini"}, 1),
         {{"a.ini", taskrig::iniBytes("a", "/../apps/a.gpe", "/../apps/a.png")}}},
        {0,
         2,
         0,
         {{"mnt/nand/n.gpe", "program"}},
         taskrig::makeEcho(0, {"Wrote /mnt/sd/game/n.ini"}, 1),
         {{"n.ini", "(missing)"}}},
        {1,
         -1,
         1,
         {{"mnt/sd/game/foo.ini", icon}, {"mnt/sd/game/foo/foo.png", "image"}},
         taskrig::listEcho(1, {"Updated foo.ini - /foo/foo.png"}, "Found 1 icons"),
         {{"foo.ini", icon + "icon=\"//foo/foo.png\"\n"}}},
        {2,
         -1,
         0,
         {{"mnt/sd/game/gone.ini", "path=\"/gone.gpe\"\n"}},
         taskrig::listEcho(1, {"Deleted gone.ini"}, "Deleted 1 useless INI files"),
         {{"gone.ini", "path=\"/gone.gpe\"\n"}}},
        {2,
         -1,
         1,
         {{"mnt/sd/game/gone.ini", "path=\"/gone.gpe\"\n"}},
         taskrig::listEcho(1, {"Deleted gone.ini"}, "Deleted 1 useless INI files"),
         {{"gone.ini", "(missing)"}}},
    };
    for (const MenuCase& c : cases) {
        taskrig::Card card;
        for (const auto& [rel, bytes] : c.files) card.file(rel, bytes);
        dryRun = 1;
        User user;
        if (c.safetyOff)
            user.presses.push_back({"Pick a task", kButtonSelect, Until::kSwitchFlips});
        pick(&user.presses, "Pick a task", c.task);
        if (c.location >= 0) pick(&user.presses, "Where to look?", c.location);
        user.presses.push_back({"Finished", kButtonMenu, Until::kTitleChanges});

        FILE* file = tmpfile();
        fflush(stdout);
        int saved = dup(STDOUT_FILENO);
        dup2(fileno(file), STDOUT_FILENO);
        z_screen_custom(actAsUser, &user);
        z_state_go(front);
        z__state_run();
        z_screen_custom(pressMenuWhenFinished, nullptr);
        fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
        EXPECT_EQ(taskrig::contents(file), hinted(c.echo, !c.safetyOff)) << "task " << c.task;
        fclose(file);
        EXPECT_EQ(user.next, user.presses.size()) << "task " << c.task;
        EXPECT_EQ(dryRun, c.safetyOff ? 0 : 1);
        for (const auto& [name, bytes] : c.written) EXPECT_EQ(card.gameBytes(name), bytes) << name;
    }
    startPath = &locations[LOCATION_GAME];
}

// ---- The same tasks from the command line ---------------------------------------

struct BothWaysCase {
    const char* name;
    const char* task;  // the task chosen in the task menu, by its word
    int32_t location;  // for the make task
    int32_t safetyOn;
    // Only the SD card given (--sd), else the card's root (KESTROM_ROOT).
    int32_t sdOnly;
    std::vector<std::pair<std::string, std::string>> files;  // under the card's root
    std::vector<std::string> words;  // the task (and location) for kestrom-cli
    int32_t status;  // kestrom-cli's exit status
};

// kestrom-cli's lines in the device's words: its dry run speaks as a
// preview, and opens with a line that says so.
std::string inScreenWords(const std::string& out) {
    const std::pair<std::string, std::string> words[] = {
        {"Would write ", "Wrote "}, {"Would delete ", "Deleted "}, {"Would undo ", "Undid "}};
    std::string screen;
    for (size_t from = 0; from < out.size();) {
        const size_t end = out.find('\n', from);
        std::string line = out.substr(from, end - from);
        from = end + 1;
        if (line == "A dry run: nothing on the card is changed (--write makes the changes)")
            continue;
        for (const auto& [preview, done] : words)
            if (line.rfind(preview, 0) == 0) line = done + line.substr(preview.size());
        const std::string icon = "Would add the icon ";
        if (line.rfind(icon, 0) == 0) {
            const size_t to = line.rfind(" to ");
            line = "Updated " + line.substr(to + 4) + " - " +
                   line.substr(icon.size(), to - icon.size());
        } else if (line.rfind("Would add ", 0) == 0) {
            line = "Found " + line.substr(10);
        }
        screen += line + "\n";
    }
    return screen;
}

// kestrom-cli on a second copy of a sample card prints the lines the task
// screen shows (in the device's words, with --device-paths), without the
// hint, and leaves the card as the screen does; its failure lines also go
// to standard error.
TEST(TaskScreens, KestromCliGivesTheScreensLinesAndCard) {
    const std::string game = "mnt/sd/game/";
    const std::vector<BothWaysCase> cases = {
        {"make game, dry",
         "make",
         LOCATION_GAME,
         1,
         0,
         {{game + "a.gpe", "program"},
          {game + "b.gpe", "program"},
          {game + "b.ini", "path=\"/x/y.gpe\"\n"}},
         {"make", "game"},
         0},
        {"make game, written, a name that cannot be written",
         "make",
         LOCATION_GAME,
         0,
         0,
         {{game + "a.gpe", "program"}, {game + "q\"t.gpe", "program"}},
         {"make"},
         1},
        {"make sd, written",
         "make",
         LOCATION_SD,
         0,
         0,
         {{"mnt/sd/apps/a.gpe", "program"}, {game + "b/b.gpe", "program"}},
         {"make", "sd"},
         0},
        {"make nand, written",
         "make",
         LOCATION_NAND,
         0,
         0,
         {{"mnt/nand/n.gpe", "program"}, {"mnt/nand/m/m.gpe", "program"}},
         {"make", "nand"},
         0},
        {"icons, written, one program unseen",
         "icons",
         LOCATION_GAME,
         0,
         1,
         {{game + "f.ini", "path=\"/f/f.gpe\"\n"},
          {game + "f/f.png", "image"},
          {game + "n.ini", "path=\"/../../nand/n.gpe\"\n"}},
         {"icons"},
         0},
        {"delete, dry",
         "delete",
         LOCATION_GAME,
         1,
         0,
         {{game + "gone.ini", "path=\"/gone.gpe\"\n"},
          {game + "here.ini", "path=\"a.gpe\"\n"},
          {game + "a.gpe", "program"}},
         {"delete"},
         0},
        {"delete, written, one program unseen",
         "delete",
         LOCATION_GAME,
         0,
         1,
         {{game + "gone.ini", "path=\"/gone.gpe\"\n"},
          {game + "n.ini", "path=\"/../../nand/n.gpe\"\n"}},
         {"delete"},
         0},
    };
    for (const BothWaysCase& c : cases) {
        SCOPED_TRACE(c.name);
        taskrig::Card screenCard;
        for (const auto& [rel, bytes] : c.files) screenCard.file(rel, bytes);
        if (c.sdOnly) {
            char message[512];
            ASSERT_EQ(card_configure(nullptr, screenCard.at("mnt/sd").c_str(), nullptr, message,
                                     sizeof message),
                      1);
        }
        dryRun = c.safetyOn;
        startPath = &locations[c.location];
        const std::string echo = runTaskScreen(c.task);

        taskrig::Card cliCard;
        for (const auto& [rel, bytes] : c.files) cliCard.file(rel, bytes);
        std::vector<std::string> args = {"--device-paths"};
        if (c.sdOnly) args = {"--device-paths", "--sd", cliCard.at("mnt/sd")};
        if (!c.safetyOn) args.push_back("--write");
        args.insert(args.end(), c.words.begin(), c.words.end());
        const std::string root = cliCard.base + "/link";
        const clirun::CliRun cli = clirun::runCli(args, c.sdOnly ? nullptr : root.c_str());

        EXPECT_EQ(withHint(inScreenWords(cli.out)), echo);
        // Each failure line also on standard error; after a dry run that
        // found something to do, that nothing was changed (the count is the
        // summary's second word).
        std::string failures;
        for (size_t at = cli.out.find("Can't "); at != std::string::npos;
             at = cli.out.find("Can't ", at + 1))
            failures += "kestrom-cli: " + cli.out.substr(at, cli.out.find('\n', at) + 1 - at);
        const std::string summary = cli.out.substr(cli.out.rfind('\n', cli.out.size() - 2) + 1);
        const bool found = summary.find(" 0 ") == std::string::npos;
        EXPECT_EQ(cli.err, failures + (c.safetyOn && found
                                           ? "kestrom-cli: a dry run: nothing was changed; run "
                                             "it again with --write to make these changes\n"
                                           : ""));
        EXPECT_EQ(cli.status, c.status);
        EXPECT_EQ(cliCard.snapshot(), screenCard.snapshot()) << "the card afterwards";
    }
    dryRun = 1;
    startPath = &locations[LOCATION_GAME];
}

// ---- Making the changes a dry run showed -------------------------------------------

// A user who presses B on the finished screen of a dry run, then MENU on
// the next finished screen: each screen is met once its console was new.
struct ApplyingUser {
    int32_t armed = 0;  // a console was started since the last act
    int32_t finished = 0;  // finished screens acted on
};

void pressBThenMenu(void* item) {
    auto* user = static_cast<ApplyingUser*>(item);
    if (currentTask == nullptr) return;
    if (strcmp(currentTask, "Finished") != 0) user->armed = 1;
    if (strcmp(currentTask, "Finished") != 0 || !user->armed) return;
    user->armed = 0;
    if (user->finished++ == 0) {
        pushJoy(13, 1);  // B
    } else {
        pushJoy(13, 0);
        pushJoy(8, 1);  // MENU
    }
}

// B on a dry run's finished screen makes exactly the changes it showed, as
// a real run: the lines of the real run on a console of their own, the
// card as kestrom-cli --write leaves an identical card, a journal that
// undo takes back, and the safety switch still on. Then "Undo last run",
// with the switch off, gives back the card as it was.
TEST(TaskScreens, BMakesTheChangesADryRunShowedAndUndoTakesThemBack) {
    struct ApplyCase {
        const char* task;
        std::vector<std::pair<std::string, std::string>> files;  // under the card's root
        std::string made;  // the lines after B, without the hint
    };
    const std::string game = "mnt/sd/game/";
    const std::vector<ApplyCase> cases = {
        {"make",
         {{game + "a.gpe", "program"}, {game + "b/b.gpe", "program"}},
         taskrig::joined({"Wrote /mnt/sd/game/a.ini", "Wrote /mnt/sd/game/b.ini", "Done!",
                          "Wrote 2 INI files"})},
        {"icons",
         {{game + "f.ini", "path=\"/f/f.gpe\"\n"}, {game + "f/f.png", "image"}},
         taskrig::joined({"Updated f.ini - /f/f.png", "Done!", "Found 1 icons"})},
        {"delete",
         {{game + "gone.ini", "path=\"/gone.gpe\"\n"}},
         taskrig::joined({"Deleted gone.ini", "Done!", "Deleted 1 useless INI files"})},
    };
    for (const ApplyCase& c : cases) {
        SCOPED_TRACE(c.task);
        taskrig::Card card;
        for (const auto& [rel, bytes] : c.files) card.file(rel, bytes);
        const auto before = card.snapshot();
        dryRun = 1;
        startPath = &locations[LOCATION_GAME];
        ApplyingUser user;
        z_screen_custom(pressBThenMenu, &user);
        chosenTask = task_named(c.task);
        const std::string echo = runCaptured(iniWork);
        z_screen_custom(pressMenuWhenFinished, nullptr);
        pushJoy(13, 0);
        EXPECT_EQ(user.finished, 2);
        const std::string dryLines = echo.substr(0, echo.find(kOffer) + kOffer.size() + 1);
        EXPECT_EQ(echo,
                  dryLines + "Press MENU to continue\n" + c.made + "Press MENU to continue\n");
        EXPECT_EQ(dryRun, 1) << "the safety switch stays as it was";
        EXPECT_EQ(z_state_current(), front);

        taskrig::Card cliCard;
        for (const auto& [rel, bytes] : c.files) cliCard.file(rel, bytes);
        const std::string root = cliCard.base + "/link";
        EXPECT_EQ(clirun::runCli({"--write", c.task}, root.c_str()).status, 0);
        EXPECT_EQ(card.snapshot(), cliCard.snapshot()) << "the card after B";

        taskrig::useRoot(card.base + "/link");  // the CLI's card was made last
        dryRun = 0;
        EXPECT_NE(runTaskScreen("undo").find("Done!\nUndid "), std::string::npos);
        EXPECT_EQ(card.snapshot(), before) << "the card after undo";
        dryRun = 1;
    }
}

// While another run or undo (kestrom-cli's, say) holds the card, a real
// run on the task screen, and B after a dry run, show the line that says
// so in red and change nothing. A damaged undo journal is named on the
// undo screen, dry or not, and nothing is taken back.
TEST(TaskScreens, AHeldCardAndADamagedJournalAreSaidSo) {
    taskrig::Card card;
    card.gameFile("a.gpe", "program");
    const auto before = card.snapshot(true, true);
    const int held = open(card.at("mnt/sd").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    const std::string busy = "Can't start: another run or undo is working on /mnt/sd\n";
    const std::string menu = "Press MENU to continue\n";
    startPath = &locations[LOCATION_GAME];
    auto firstFont = []() {
        return fontIndex(static_cast<ConsoleLine*>(lines->first->next->content)->font);
    };
    for (const char* word : {"make", "undo"}) {
        SCOPED_TRACE(word);
        dryRun = 0;
        EXPECT_EQ(runTaskScreen(word), busy + menu);
        EXPECT_EQ(firstFont(), FONT_RED);
    }
    dryRun = 1;
    ApplyingUser user;
    z_screen_custom(pressBThenMenu, &user);
    chosenTask = task_named("make");
    const std::string echo = runCaptured(iniWork);
    z_screen_custom(pressMenuWhenFinished, nullptr);
    pushJoy(13, 0);
    EXPECT_EQ(echo, taskrig::makeEcho(0, {"Wrote /mnt/sd/game/a.ini"}, 1) + kNothingChanged + "\n" +
                        kOffer + "\n" + menu + busy + menu);
    EXPECT_EQ(card.snapshot(true, true), before);
    close(held);

    card.file(taskrig::kUndoFolder + "/000001-make.journal", craft::opening("make"));
    for (int32_t dry : {1, 0}) {
        SCOPED_TRACE(dry ? "dry" : "written");
        dryRun = dry;
        EXPECT_EQ(runTaskScreen("undo"),
                  taskrig::joined({"Reading the undo journal",
                                   "The undo journal /mnt/sd/kestrom-undo/000001-make.journal is "
                                   "damaged",
                                   "Done!", "Undid 0 changes"}) +
                      (dry ? kNothingChanged + "\n" : "") + menu);
        EXPECT_EQ(fontIndex(static_cast<ConsoleLine*>(lines->first->next->next->content)->font),
                  FONT_RED);
    }
    dryRun = 1;
}

// ---- The safety switch ---------------------------------------------------------

TEST(SafetySwitch, SelectFlipsItOncePerPress) {
    dryRun = 1;
    EXPECT_EQ(ini_dryRun(), 1);
    pushJoy(9, 1);
    z_fps_start();
    ini_toggleDryRun();
    EXPECT_EQ(ini_dryRun(), 0);
    z_fps_start();  // still held: the press was read already
    ini_toggleDryRun();
    EXPECT_EQ(ini_dryRun(), 0);
    pushJoy(9, 0);
    z_fps_start();
    pushJoy(9, 1);
    z_fps_start();
    ini_toggleDryRun();
    EXPECT_EQ(ini_dryRun(), 1);
    pushJoy(9, 0);
    z_fps_start();
}

}  // namespace
