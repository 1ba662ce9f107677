// Menu widget driven by real controls: joystick events pushed into SDL's
// queue are polled into the input registry before each update. Covers the
// start-up pause, auto-repeat timing, wrap-around, accept and cancel with
// their effects, the unpress of the deciding press, the hook and release.
#include <SDL_mixer.h>

#include <set>
#include <vector>

#include "support/devices_rig.h"

namespace {

// Joystick numbers that the registry pairs with wiz.Up, wiz.Down, wiz.B, wiz.X and wiz.Y. The
// first four drive the fixture's controls; Y belongs to none of them and stands for an unrelated
// button.
constexpr int32_t UP = 0;
constexpr int32_t DOWN = 4;
constexpr int32_t B = 13;
constexpr int32_t X = 14;
constexpr int32_t Y = 15;

using rig::pushJoy;

// Only queues the event: the button reads pressed after the next poll and stays so until a release
// is polled or something unpresses it.
void hold(int32_t button) { pushJoy(button, 1); }
void release(int32_t button) { pushJoy(button, 0); }

// One second of silence: long enough to be still playing when checked.
Uint8 silence[44100 * 4];

// Owns the four controls, the menu and the optional mixer. Events are queued with hold and
// release, and update then carries them through the registry into the menu.
class MenuTest : public rig::FrameTest {
protected:
    void SetUp() override {
        rig::FrameTest::SetUp();
        // The pause is fps / 6 in whole numbers, so 30 gives 5. Tests that want another rate must
        // set it before makeMenu, because a new menu starts with that pause.
        zelSet.fps = 30;
        next = z_input_set("wiz.Down");
        previous = z_input_set("wiz.Up");
        accept = z_input_set("wiz.B");
        cancel = z_input_set("wiz.X");
    }
    void TearDown() override {
        // The menu goes first, while the controls and effects it was given still exist; the chunks
        // go before the mixer closes.
        if (menu) z_menu_free(menu);
        for (Mix_Chunk* chunk : chunks) Mix_FreeChunk(chunk);
        if (audio) Mix_CloseAudio();
        zelSet.sound = 0;
        for (Input* input : {next, previous, accept, cancel}) z_input_free(input);
        rig::FrameTest::TearDown();
    }

    // A menu of four items (the item is its own index) made at the current fps.
    void makeMenu(Input* cancelInput = nullptr, int32_t count = 4) {
        // No release function is passed, because the items are plain numbers stored as pointers
        // and there is nothing to free.
        menu = z_menu_set(next, previous, accept, cancelInput, nullptr);
        for (intptr_t i = 0; i < count; i++) z_menu_addItem(menu, reinterpret_cast<void*>(i));
    }
    // Polls the pushed events, as z_fps_start does, then updates once.
    void update() {
        // The poll must come first, or the menu would read the flags of the previous update and
        // miss what was just pushed.
        z__input_get();
        z_menu_input(menu);
    }
    // Spends the start-up pause with nothing pressed.
    void settle() {
        // With none of the menu's controls held, one update drops the whole pause from 5 to 0.
        // Call this before the first hold, otherwise the pause only counts down to 4 and the
        // assertion fails.
        update();
        ASSERT_EQ(menu->pause, 0);
    }
    intptr_t selectedItem() const {
        // Needs a selected node, so it can't be used on an empty menu. Item 0 is stored as a null
        // pointer and reads back as 0.
        return reinterpret_cast<intptr_t>(menu->selectedNode->content);
    }

    // Opens the mixer on the dummy driver and gives the menu three effects.
    void addSounds() {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        ASSERT_EQ(Mix_OpenAudio(22050, AUDIO_S16SYS, 1, 512), 0) << Mix_GetError();
        // Set only once the mixer is open, so that TearDown closes just what was opened.
        audio = 1;
        zelSet.sound = 1;
        // The three chunks share one buffer, which SDL_mixer neither copies nor frees. What tells
        // the effects apart is the chunk pointer, not the sound.
        for (int32_t i = 0; i < 3; i++)
            chunks.push_back(Mix_QuickLoad_RAW(silence, sizeof silence));
        // The order fixes the indexes that played() reports: 0 for accept, 1 for cancel, 2 for a
        // move.
        z_menu_addSounds(menu, chunks[0], chunks[1], chunks[2]);
    }
    // The effects played since the last call, as indexes into chunks.
    std::set<int32_t> played() {
        std::set<int32_t> found;
        // Passing -1 asks for the number of channels without changing it.
        for (int32_t channel = 0; channel < Mix_AllocateChannels(-1); channel++) {
            // A channel can still name its last chunk after it has stopped, so idle channels are
            // skipped.
            if (!Mix_Playing(channel)) continue;
            for (int32_t i = 0; i < 3; i++)
                if (Mix_GetChunk(channel) == chunks[i]) found.insert(i);
        }
        // Silences everything so that the next call reports only newer effects. The result is a
        // set, so an effect played twice between calls shows once.
        Mix_HaltChannel(-1);
        return found;
    }

    Input* next = nullptr;
    Input* previous = nullptr;
    Input* accept = nullptr;
    Input* cancel = nullptr;
    Menu* menu = nullptr;
    std::vector<Mix_Chunk*> chunks;
    int32_t audio = 0;
};

TEST_F(MenuTest, NewMenuSelectsTheFirstItemAndWaitsTheRepeatPause) {
    makeMenu();
    EXPECT_EQ(menu->selectedIndex, 0);
    EXPECT_EQ(selectedItem(), 0);
    EXPECT_EQ(menu->state, Z_MENU_RUNNING);
    EXPECT_EQ(menu->pause, 5);
    EXPECT_EQ(menu->itemList->items, 4);
}

TEST_F(MenuTest, FirstUpdateWithNothingPressedOnlyEndsThePause) {
    makeMenu();
    addSounds();
    update();
    EXPECT_EQ(menu->pause, 0);
    EXPECT_EQ(menu->selectedIndex, 0);
    EXPECT_EQ(menu->moved, 0);
    EXPECT_EQ(menu->state, Z_MENU_RUNNING);
    hold(UP);
    update();
    EXPECT_EQ(menu->selectedIndex, 3);
    EXPECT_EQ(selectedItem(), 3);
    EXPECT_EQ(menu->moved, 1);
    EXPECT_EQ(played(), std::set<int32_t>{2});
}

TEST_F(MenuTest, DirectionHeldFromThePreviousScreenMovesAfterThePause) {
    hold(DOWN);
    makeMenu();
    // The held button counts the pause down 5, 4, 3, 2, 1, 0 over five updates; only the sixth
    // starts with no pause and may move.
    for (int32_t i = 0; i < 5; i++) {
        update();
        EXPECT_EQ(menu->selectedIndex, 0) << "update " << i + 1;
    }
    update();
    EXPECT_EQ(menu->selectedIndex, 1);
}

// A held direction moves at once and then every fps / 6 + 1 updates.
struct RepeatCase {
    int32_t fps;
    int32_t updates;
    std::vector<int32_t> moves;  // 1-based updates in which the selection moved
    // The index after all the moves, wrapped over the menu's four items.
    int32_t finalIndex;
};

class MenuRepeatTest : public MenuTest, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(MenuRepeatTest, HeldNextMovesOnSchedule) {
    const RepeatCase& c = GetParam();
    zelSet.fps = c.fps;
    makeMenu();
    // Clears the start-up pause, so that update 1 of the loop is the first move.
    settle();
    hold(DOWN);
    std::vector<int32_t> moves;
    for (int32_t i = 1; i <= c.updates; i++) {
        update();
        if (menu->moved) moves.push_back(i);
    }
    EXPECT_EQ(moves, c.moves);
    EXPECT_EQ(menu->selectedIndex, c.finalIndex);
    EXPECT_EQ(selectedItem(), c.finalIndex);
}

// At 30 fps a move sets a pause of 5, updates 2 to 6 count it down and update 7 moves again. At 60
// fps the pause is 10, hence 1, 12, 23. At 5 fps it is 0, so each update moves, and five moves
// over four items end on 1.
INSTANTIATE_TEST_SUITE_P(Timing, MenuRepeatTest,
                         ::testing::Values(RepeatCase{30, 13, {1, 7, 13}, 3},
                                           RepeatCase{60, 23, {1, 12, 23}, 3},
                                           RepeatCase{5, 5, {1, 2, 3, 4, 5}, 1}));

TEST_F(MenuTest, ReleasingEverythingLetsTheNextPressActAtOnce) {
    makeMenu();
    settle();
    hold(DOWN);
    update();
    EXPECT_EQ(menu->selectedIndex, 1);
    release(DOWN);
    // This update with nothing held drops the pause left by the move; had the button stayed down,
    // the pause would only have counted from 5 to 4.
    update();
    EXPECT_EQ(menu->pause, 0);
    hold(DOWN);
    update();
    EXPECT_EQ(menu->selectedIndex, 2);
}

struct WrapCase {
    const char* name;
    int32_t from;
    int32_t button;
    int32_t to;
};
// GoogleTest finds this by argument type, so it must stay in the same namespace as the struct.
void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }

class MenuWrapTest : public MenuTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(MenuWrapTest, SelectionWrapsAtBothEnds) {
    const WrapCase& c = GetParam();
    makeMenu();
    settle();
    // Walk to the starting item one press at a time.
    for (int32_t i = 0; i < c.from; i++) {
        hold(DOWN);
        update();
        // Without the release and its own update, the next press would fall into the repeat pause
        // and be ignored. It also leaves no pause for the press under test.
        release(DOWN);
        update();
    }
    ASSERT_EQ(menu->selectedIndex, c.from);
    hold(c.button);
    update();
    EXPECT_EQ(menu->selectedIndex, c.to);
    EXPECT_EQ(selectedItem(), c.to);
}

INSTANTIATE_TEST_SUITE_P(Ends, MenuWrapTest,
                         ::testing::Values(WrapCase{"NextOnLast", 3, DOWN, 0},
                                           WrapCase{"PreviousOnFirst", 0, UP, 3},
                                           WrapCase{"NextInTheMiddle", 1, DOWN, 2},
                                           WrapCase{"PreviousInTheMiddle", 2, UP, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MenuTest, PreviousWinsWhenBothDirectionsArePressed) {
    makeMenu();
    settle();
    hold(DOWN);
    hold(UP);
    update();
    // Previous from item 0 wraps to 3; if next had won the index would be 1, and if the two had
    // cancelled out it would be 0.
    EXPECT_EQ(menu->selectedIndex, 3);
}

TEST_F(MenuTest, AcceptDuringAMoveWaitsForAnUpdateWithoutOne) {
    makeMenu();
    addSounds();
    settle();
    hold(DOWN);
    hold(B);
    update();
    EXPECT_EQ(menu->selectedIndex, 1);
    EXPECT_EQ(menu->state, Z_MENU_RUNNING);
    // Reading the effects here also halts the move effect, so the check after the next update sees
    // accept's alone.
    EXPECT_EQ(played(), std::set<int32_t>{2});
    update();  // pause is counting down: no move, so accept is seen
    EXPECT_EQ(menu->state, Z_MENU_ACCEPTED);
    EXPECT_EQ(menu->selectedIndex, 1);
    EXPECT_EQ(played(), std::set<int32_t>{0});
}

TEST_F(MenuTest, AcceptUnpressesTheControlsAndTheNextUpdateCloses) {
    makeMenu(cancel);
    settle();
    hold(B);
    hold(DOWN);
    hold(X);
    menu->pause = 3;  // a move would be impossible in this update
    update();
    EXPECT_EQ(menu->state, Z_MENU_ACCEPTED);
    // No release was pushed, so these flags were cleared by the decision itself. Cancel is
    // included because this menu was given it.
    for (Input* input : {accept, next, cancel}) EXPECT_EQ(z_input_get(input), 0);
    update();
    EXPECT_EQ(menu->state, Z_MENU_CLOSED);
    hold(UP);
    update();
    EXPECT_EQ(menu->state, Z_MENU_CLOSED);
    EXPECT_EQ(menu->selectedIndex, 0);
    EXPECT_EQ(z_input_get(previous), 1) << "a closed menu unpresses nothing";
}

TEST_F(MenuTest, WithoutACancelControlNothingCancels) {
    makeMenu();
    settle();
    hold(X);
    hold(Y);
    for (int32_t i = 0; i < 3; i++) update();
    EXPECT_EQ(menu->state, Z_MENU_RUNNING);
    // The menu was never given this control, so it leaves the flag alone.
    EXPECT_EQ(z_input_get(cancel), 1);
}

TEST_F(MenuTest, CancelControlCancelsAndPlaysItsEffect) {
    makeMenu(cancel);
    addSounds();
    settle();
    hold(X);
    update();
    EXPECT_EQ(menu->state, Z_MENU_CANCELLED);
    EXPECT_EQ(played(), std::set<int32_t>{1});
    EXPECT_EQ(z_input_get(cancel), 0);
}

TEST_F(MenuTest, AcceptWinsOverCancelInTheSameUpdate) {
    makeMenu(cancel);
    settle();
    // Cancel's press is queued first, so the result doesn't come from accept arriving earlier.
    hold(X);
    hold(B);
    update();
    EXPECT_EQ(menu->state, Z_MENU_ACCEPTED);
}

// While the pause runs, any of the menu's own controls held counts it down;
// with none of them held it ends at once.
struct PauseCase {
    const char* name;
    int32_t button;
    int32_t withCancel;
    // 4 means the button counted as one of the menu's own and the pause of 5 went down by one; 0
    // means it was ended at once.
    int32_t pauseAfter;
};
void PrintTo(const PauseCase& c, std::ostream* os) { *os << c.name; }

class MenuPauseTest : public MenuTest, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(MenuPauseTest, HeldControlsKeepThePauseCounting) {
    const PauseCase& c = GetParam();
    // There is no settle here, since the case needs the full start-up pause.
    makeMenu(c.withCancel ? cancel : nullptr);
    hold(c.button);
    update();
    EXPECT_EQ(menu->pause, c.pauseAfter);
    EXPECT_EQ(menu->selectedIndex, 0);
}

INSTANTIATE_TEST_SUITE_P(Pause, MenuPauseTest,
                         ::testing::Values(PauseCase{"Next", DOWN, 0, 4},
                                           PauseCase{"Previous", UP, 0, 4},
                                           PauseCase{"Accept", B, 0, 4},
                                           PauseCase{"Cancel", X, 1, 4},
                                           PauseCase{"CancelButtonWithoutControl", X, 0, 0},
                                           PauseCase{"OtherButton", Y, 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The hook is a plain function with nowhere to keep state of its own, so the log is static. It
// outlives a test and must be reset before use.
struct HookLog {
    static inline std::vector<intptr_t> values;
    static inline int32_t decideOn = -1;  // call number on which the hook accepts
    static void hook(Menu* menu, intptr_t value) {
        values.push_back(value);
        // The value is logged first, so calls count from 1 and the default of -1 never matches.
        if (static_cast<int32_t>(values.size()) == decideOn) menu->state = Z_MENU_ACCEPTED;
    }
};

TEST_F(MenuTest, HookRunsAfterEveryOpenUpdateAndMayDecide) {
    HookLog::values.clear();
    // Call 1 comes from settle, call 2 from the move and call 3 accepts. The fourth update only
    // closes the menu without calling the hook, which leaves three logged values.
    HookLog::decideOn = 3;
    makeMenu();
    z_menu_addInput(menu, HookLog::hook);
    z_menu_addV(menu, 77);
    settle();
    hold(DOWN);
    update();  // a move: the hook still runs
    update();
    EXPECT_EQ(menu->state, Z_MENU_ACCEPTED);
    EXPECT_EQ(z_input_get(next), 0) << "a decision by the hook unpresses too";
    update();
    EXPECT_EQ(menu->state, Z_MENU_CLOSED);
    EXPECT_EQ(HookLog::values, (std::vector<intptr_t>{77, 77, 77}));
}

TEST_F(MenuTest, EmptyMenuIgnoresDirectionsButStillAccepts) {
    makeMenu(nullptr, 0);
    settle();
    hold(DOWN);
    update();
    EXPECT_EQ(menu->selectedNode, nullptr);
    EXPECT_EQ(menu->selectedIndex, 0);
    EXPECT_EQ(menu->moved, 0);
    // DOWN is still held, but with no item to move to it doesn't count as a move and so doesn't
    // delay accept.
    hold(B);
    update();
    EXPECT_EQ(menu->state, Z_MENU_ACCEPTED);
}

TEST_F(MenuTest, OptionalFieldsAreStoredForTheApplication) {
    makeMenu();
    EXPECT_EQ(menu->caption, nullptr);
    z_menu_addTitle(menu, "First");
    z_menu_addTitle(menu, "Options");
    EXPECT_STREQ(menu->caption, "Options");
    Sprite sprite{};
    z_menu_addSprite(menu, &sprite);
    EXPECT_EQ(menu->sprite, &sprite);
}

std::vector<intptr_t> freed;
void noteFreed(void* item) { freed.push_back(reinterpret_cast<intptr_t>(item)); }

TEST_F(MenuTest, FreeReleasesEveryItemInOrder) {
    freed.clear();
    // Built directly, because makeMenu passes no release function.
    menu = z_menu_set(next, previous, accept, nullptr, noteFreed);
    for (intptr_t i = 10; i < 14; i++) z_menu_addItem(menu, reinterpret_cast<void*>(i));
    z_menu_addTitle(menu, "Caption");
    z_menu_free(menu);
    // Keeps TearDown from freeing the menu a second time.
    menu = nullptr;
    EXPECT_EQ(freed, (std::vector<intptr_t>{10, 11, 12, 13}));
    EXPECT_EQ(z_input_get(next), 0) << "the controls outlive the menu";
}

}  // namespace
