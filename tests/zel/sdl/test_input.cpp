// Input on SDL's dummy video driver with events pushed into SDL's queue:
// bindings, pressed flags shared between controls, unpress, the wait for a
// press, the pointer, quit; and, under Xvfb, a real key in a real window.
#include "support/devices_rig.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using rig::pushJoy;
using rig::pushKey;
using rig::pushQuit;

void pushMouse(Uint8 type, int32_t x, int32_t y, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event event{};
    event.type = type;
    if (type == SDL_MOUSEMOTION) {
        event.motion.x = static_cast<Uint16>(x);
        event.motion.y = static_cast<Uint16>(y);
    } else {
        event.button.button = button;
        event.button.x = static_cast<Uint16>(x);
        event.button.y = static_cast<Uint16>(y);
    }
    ASSERT_EQ(SDL_PushEvent(&event), 0);
}

std::vector<int32_t> codesOf(Input* input) {
    std::vector<int32_t> codes;
    while (z_list_iterate(input->buttons))
        codes.push_back(static_cast<Button*>(input->buttons->current->content)->code);
    return codes;
}

class InputTest : public rig::FrameTest {
protected:
    void TearDown() override {
        for (Input* input : made) z_input_free(input);
        rig::FrameTest::TearDown();
    }
    Input* control(const char* binding) {
        made.push_back(z_input_set(binding));
        return made.back();
    }
    void poll() { z__input_get(); }

    std::vector<Input*> made;
};

// ----- bindings ---------------------------------------------------------

struct BindingCase {
    const char* binding;
    std::vector<int32_t> codes;  // matched buttons, in match order
    const char* label;  // null: unnamed
};
void PrintTo(const BindingCase& c, std::ostream* os) { *os << '"' << c.binding << '"'; }

class BindingTest : public InputTest, public ::testing::WithParamInterface<BindingCase> {};

TEST_P(BindingTest, MatchesRegisteredNamesInOrder) {
    const BindingCase& c = GetParam();
    Input* input = control(c.binding);
    EXPECT_EQ(codesOf(input), c.codes);
    EXPECT_EQ(input->bound, c.codes.empty() ? 0 : 1);
    if (c.label)
        EXPECT_STREQ(input->label, c.label);
    else
        EXPECT_EQ(input->label, nullptr);
}

// On a PC "pc.Enter" is registered, so it is the first match and names the
// control "Enter"; on the device it matches nothing and the name is "Menu".
INSTANTIATE_TEST_SUITE_P(
    Bindings, BindingTest,
    ::testing::Values(BindingCase{"pc.Enter, wiz.Menu", {SDLK_RETURN, 8}, "Enter"},
                      BindingCase{"wiz.Menu, pc.Enter", {8, SDLK_RETURN}, "Menu"},
                      BindingCase{"gp2x.VolUp, wiz.VolUp", {16}, "VolUp"},
                      BindingCase{"pc.z, pc.x, wiz.B", {'z', 'x', 13}, "z"},
                      BindingCase{",, wiz.A ,wiz.A,,", {12, 12}, "A"},
                      BindingCase{"wiz.menu, gp2x.VolUp", {}, nullptr},
                      BindingCase{"", {}, nullptr}));

constexpr const char* kEveryButton =
    "wiz.Up wiz.Down wiz.Left wiz.Right wiz.UpLeft wiz.UpRight wiz.DownLeft wiz.DownRight "
    "wiz.L wiz.R wiz.A wiz.B wiz.X wiz.Y wiz.Menu wiz.Select wiz.VolUp wiz.VolDown "
    "pc.Enter pc.Escape pc.Space pc.Up pc.Down pc.Left pc.Right "
    "pc.PageUp pc.PageDown pc.Home pc.End "
    "pc.a pc.b pc.c pc.d pc.e pc.f pc.g pc.h pc.i pc.j pc.k pc.l pc.m "
    "pc.n pc.o pc.p pc.q pc.r pc.s pc.t pc.u pc.v pc.w pc.x pc.y pc.z "
    "pc.0 pc.1 pc.2 pc.3 pc.4 pc.5 pc.6 pc.7 pc.8 pc.9";

TEST_F(InputTest, RegistryHoldsTheWizButtonsThenThePcKeys) {
    std::vector<int32_t> expected{0,           4,           2,
                                  6,           1,           7,
                                  3,           5,           10,
                                  11,          12,          13,
                                  14,          15,          8,
                                  9,           16,          17,
                                  SDLK_RETURN, SDLK_ESCAPE, SDLK_SPACE,
                                  SDLK_UP,     SDLK_DOWN,   SDLK_LEFT,
                                  SDLK_RIGHT,  SDLK_PAGEUP, SDLK_PAGEDOWN,
                                  SDLK_HOME,   SDLK_END};
    for (int32_t ch = 'a'; ch <= 'z'; ch++) expected.push_back(ch);
    for (int32_t ch = '0'; ch <= '9'; ch++) expected.push_back(ch);
    EXPECT_EQ(codesOf(control(kEveryButton)), expected);
}

// ----- pressed flags ----------------------------------------------------

TEST_F(InputTest, JoystickAndKeyBothPressTheControl) {
    Input* accept = control("pc.Enter, wiz.Menu");
    pushJoy(8, 1);
    poll();
    EXPECT_EQ(z_input_get(accept), 1);
    pushJoy(8, 0);
    poll();
    EXPECT_EQ(z_input_get(accept), 0);
    pushKey(SDLK_RETURN, 1);
    poll();
    EXPECT_EQ(z_input_get(accept), 1);
}

TEST_F(InputTest, HeldButtonReadsEveryFrameButUnpressesOnce) {
    Input* both = control("wiz.A, wiz.B");
    pushJoy(12, 1);
    poll();
    for (int32_t frame = 0; frame < 3; frame++) {
        EXPECT_EQ(z_input_get(both), 1) << frame;  // the walk restarts each time
        poll();
    }
    EXPECT_EQ(z_input_getUnpress(both), 1);
    for (int32_t frame = 0; frame < 3; frame++) {
        poll();
        EXPECT_EQ(z_input_getUnpress(both), 0) << frame;
    }
    pushJoy(12, 0);
    pushJoy(12, 1);
    poll();
    EXPECT_EQ(z_input_getUnpress(both), 1);
}

TEST_F(InputTest, ControlsSharingAButtonShareItsFlag) {
    Input* one = control("wiz.A");
    Input* other = control("pc.z, wiz.A");
    pushJoy(12, 1);
    poll();
    EXPECT_EQ(z_input_get(other), 1);
    EXPECT_EQ(z_input_getUnpress(one), 1);
    EXPECT_EQ(z_input_get(other), 0);
}

TEST_F(InputTest, PressAndReleaseInOnePollLeaveItReleased) {
    Input* b = control("wiz.B");
    pushJoy(13, 1);
    pushJoy(13, 0);
    poll();
    EXPECT_EQ(z_input_get(b), 0);
}

// Key symbols and joystick numbers overlap (backspace is 8 like wiz.Menu,
// 'a' is 97), and joystick 20 has no button at all.
TEST_F(InputTest, EventsReachOnlyTheirOwnKindOfButton) {
    Input* every = control(kEveryButton);
    pushKey(SDLK_BACKSPACE, 1);
    pushJoy('a', 1);
    pushJoy(20, 1);
    poll();
    EXPECT_EQ(z_input_get(every), 0);
}

TEST_F(InputTest, FrameStartPollsTheEvents) {
    Input* x = control("wiz.X");
    pushJoy(14, 1);
    z_fps_start();
    EXPECT_EQ(z_input_get(x), 1);
}

TEST_F(InputTest, UnboundControlNeverReadsPressed) {
    Input* none = control("pc.Nothing");
    for (int32_t code = 0; code < 18; code++) pushJoy(code, 1);
    poll();
    EXPECT_EQ(z_input_get(none), 0);
    EXPECT_EQ(z_input_getUnpress(none), 0);
}

// The platform's own sources (the device's event devices) report joystick
// button numbers, which reach only the joystick buttons of that number.
TEST_F(InputTest, PlatformSourcesPressJoystickButtonsOnly) {
    Input* menu = control("wiz.Menu");
    Input* b = control("wiz.B");
    Input* enter = control("pc.Enter");  // key symbol 13, wiz.B's number
    z__input_setButton(13, 1);
    EXPECT_EQ(z_input_get(b), 1);
    EXPECT_EQ(z_input_get(enter), 0);
    EXPECT_EQ(z_input_get(menu), 0);
    z__input_setButton(13, 0);
    EXPECT_EQ(z_input_get(b), 0);
}

// ----- whether any button can be pressed ----------------------------------

// A PC's keyboard always counts, joystick or not. The seam's answer holds
// across a restart of the module until -1 gives the real one back.
TEST_F(InputTest, APcAlwaysHasButtonsAndTheSeamOverridesIt) {
    EXPECT_EQ(z_input_hasButtons(), 1);
    const struct {
        int32_t answer;
        int32_t reads;
    } cases[] = {{0, 0}, {1, 1}, {5, 1}, {-1, 1}, {0, 0}, {-7, 1}};
    for (const auto& c : cases) {
        z_input_setHasButtons(c.answer);
        EXPECT_EQ(z_input_hasButtons(), c.reads) << c.answer;
    }
    z_input_setHasButtons(0);
    z__input_free();
    z__input_set();
    EXPECT_EQ(z_input_hasButtons(), 0);
    z_input_setHasButtons(-1);
    EXPECT_EQ(z_input_hasButtons(), 1);
}

// ----- waiting ----------------------------------------------------------

// Frame by frame, the screen hook feeds the events of a script.
struct Script {
    std::vector<std::vector<std::pair<int32_t, int32_t>>> frames;  // (button, down)
    size_t shown = 0;
};

void playScript(void* item) {
    Script* script = static_cast<Script*>(item);
    if (script->shown < script->frames.size())
        for (auto [button, down] : script->frames[script->shown]) pushJoy(button, down);
    script->shown++;
}

TEST_F(InputTest, WaitForAHeldButtonNeedsAReleaseAndANewPress) {
    Input* menu = control("wiz.Menu");
    pushJoy(8, 1);
    poll();
    // Held through frames 1 and 2, released at the end of 3, pressed at 5.
    Script script{{{}, {}, {{8, 0}}, {}, {{8, 1}}}};
    z_screen_custom(playScript, &script);
    EXPECT_EQ(z_input_waitFor(menu), 1) << "ended by the press";
    z_screen_custom(nullptr, nullptr);
    EXPECT_EQ(script.shown, 6u);  // the press of frame 5 is seen by poll 6
    EXPECT_EQ(z_input_get(menu), 0);
}

// ----- the pointer ------------------------------------------------------

TEST_F(InputTest, LeftClickIsTouchedForOneFrame) {
    pushMouse(SDL_MOUSEBUTTONDOWN, 100, 50);
    poll();
    EXPECT_EQ(z_input_touchedPoint(101, 49), 1);
    EXPECT_EQ(z_input_touchedPoint(99, 51), 1);
    EXPECT_EQ(z_input_touchedPoint(102, 50), 0);
    EXPECT_EQ(z_input_touchedRect(100, 50, 1, 1), 1);
    EXPECT_EQ(z_input_touchedRect(90, 40, 10, 10), 0);
    EXPECT_EQ(z_input_touchedRect(90, 40, 11, 11), 1);
    poll();
    EXPECT_EQ(z_input_touchedPoint(100, 50), 0);
    EXPECT_EQ(z_input_touchedRect(100, 50, 1, 1), 0);
}

TEST_F(InputTest, MotionAndOtherButtonsMoveButDoNotTouch) {
    pushMouse(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_RIGHT);
    pushMouse(SDL_MOUSEMOTION, 30, 40);
    poll();
    EXPECT_EQ(z_input_touchedPoint(30, 40), 0);
    pushMouse(SDL_MOUSEBUTTONDOWN, 30, 40);
    pushMouse(SDL_MOUSEMOTION, 200, 100);
    poll();
    EXPECT_EQ(z_input_touchedPoint(200, 100), 1);  // touched, pointer moved on
}

// ----- quit -------------------------------------------------------------

int32_t framesRun = 0;

void frameLoopState() {
    while (z_state_unchanged && framesRun < 100) {
        z_fps_start();
        framesRun++;
        z_fps_end();
    }
}

// Counts presentations; pushes a quit after the third.
void quitAfterThreeFrames(void* item) {
    if (++*static_cast<int32_t*>(item) == 3) pushQuit();
}

// A quit ends a wait at the poll that brings it, before that frame is
// presented, and every wait after it at once, until it is forgotten; it
// wins over a press that comes with it.
TEST_F(InputTest, QuitEndsEveryWaitUntilItIsForgotten) {
    Input* menu = control("wiz.Menu");
    int32_t shown = 0;
    z_screen_custom(quitAfterThreeFrames, &shown);
    EXPECT_EQ(z_input_waitFor(menu), 0);
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(z_input_quitRequested(), 1);
    EXPECT_EQ(z_state_current(), nullptr);
    EXPECT_EQ(z_input_waitFor(menu), 0) << "a later wait";
    EXPECT_EQ(shown, 3) << "a later wait ends at its first poll";
    z_input_forgetQuit();
    EXPECT_EQ(z_input_quitRequested(), 0);
    pushJoy(8, 1);
    pushQuit();
    EXPECT_EQ(z_input_waitFor(menu), 0) << "the quit wins over the press";
    z_input_forgetQuit();
    pushJoy(8, 0);
    pushJoy(8, 1);
    EXPECT_EQ(z_input_waitFor(menu), 1) << "a forgotten quit no longer ends a wait";
    z_screen_custom(nullptr, nullptr);
    pushJoy(8, 0);
    poll();
}

TEST_F(InputTest, QuitEndsTheFrameLoopAndTheRun) {
    framesRun = 0;
    pushQuit();
    z_state_go(frameLoopState);
    z__state_run();
    EXPECT_EQ(framesRun, 1);
    EXPECT_EQ(z_state_current(), nullptr);
}

// ----- a real key in a real window --------------------------------------

int32_t onPath(const char* program) {
    const std::string probe = std::string("command -v ") + program + " >/dev/null 2>&1";
    return system(probe.c_str()) == 0;
}

// Starts Xvfb on display :number and waits until it accepts connections;
// 0 when the server exited first (the number was taken) or never came up.
int32_t startXvfbOn(int32_t number, pid_t* server) {
    const std::string name = ":" + std::to_string(number);
    *server = fork();
    if (*server == 0) {
        execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "640x480x16", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    if (*server < 0) return 0;
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
    for (int32_t tenth = 0; tenth < 100; tenth++, usleep(100000)) {
        if (waitpid(*server, nullptr, WNOHANG) == *server) return 0;
        struct stat info {};
        if (stat(socket.c_str(), &info) == 0) return 1;
    }
    kill(*server, SIGKILL);
    waitpid(*server, nullptr, 0);
    return 0;
}

// A display number of this test's own (the end-to-end tests use others), so
// servers started at the same time do not collide; a taken number moves on.
int32_t startXvfb(pid_t* server) {
    const int32_t first = 600 + static_cast<int32_t>(getpid() % 300);
    for (int32_t number = first; number < first + 10; number++) {
        struct stat info {};
        if (stat(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), &info) == 0) continue;
        if (startXvfbOn(number, server)) return number;
    }
    *server = -1;
    return -1;
}

// Child side: opens the framework's window on the X display and runs frames
// until the control bound to "pc.k" reads pressed (exit 0) or time runs out
// (exit 1). Exit 2: SDL's video did not start on the display; exit 3: the
// framework did not start (its cause on standard error).
[[noreturn]] void runWindowUntilKey() {
    setenv("SDL_VIDEODRIVER", "x11", 1);
    int32_t started = 0;
    for (int32_t attempt = 0; attempt < 20 && !started; attempt++) {
        started = SDL_Init(SDL_INIT_VIDEO) == 0;
        if (!started) usleep(100000);
    }
    if (!started) _exit(2);
    rig::defaultSettings();
    if (!z_app_start("input")) {
        fprintf(stderr, "%s\n", z_app_getFailure());
        _exit(3);
    }
    Input* k = z_input_set("pc.k, wiz.Select");
    for (int32_t frame = 0; frame < 600; frame++) {
        z_fps_start();
        if (z_input_get(k)) _exit(0);
        z_fps_end();
    }
    _exit(1);
}

TEST(RealWindow, KeyPressUnderXvfbReachesTheBoundControl) {
    if (!onPath("Xvfb") || !onPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool not installed";
    pid_t server = -1;
    const int32_t display = startXvfb(&server);
    const int32_t up = display >= 0;
    setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);

    int32_t status = -1;
    if (up) {
        const pid_t app = fork();
        if (app == 0) runWindowUntilKey();
        // No window manager: keys go to the window under the pointer, so
        // keep the pointer inside the window while pressing. The key is held
        // for a few frames, as a person does: a press and release within one
        // frame's poll leave the button unpressed.
        int32_t finished = 0;
        for (int32_t i = 0; i < 50 && !finished; i++) {
            system("xdotool mousemove 10 10 keydown k sleep 0.1 keyup k >/dev/null 2>&1");
            usleep(200000);
            finished = waitpid(app, &status, WNOHANG) == app;
        }
        if (!finished) {
            kill(app, SIGKILL);
            waitpid(app, nullptr, 0);
        }
    }
    if (server > 0) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
    }
    ASSERT_TRUE(up) << "Xvfb did not start";
    ASSERT_TRUE(WIFEXITED(status)) << "the window program did not finish";
    const char* kWhy[] = {"", "the key never reached the control",
                          "SDL's video did not start on the display",
                          "the framework did not start"};
    const int code = WEXITSTATUS(status);
    EXPECT_EQ(code, 0) << (code < 4 ? kWhy[code] : "exit status unknown");
}

}  // namespace
