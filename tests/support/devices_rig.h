// Shared rig for the clock, screen and input tests: a fake microsecond
// counter that advances on every reading and by the time a sleep asks for
// (so frame waits take no real time), and the framework started on
// SDL's dummy video driver (through its one start-up path, quietly) with a
// 320x240 screen so that whole frames can run.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "zel.h"

namespace rig {

// Every reading returns the count and then moves it on by `step`, so a
// busy wait always ends; a sleep moves it on by the time asked for, plus
// `oversleep`; tests add "work" by moving `micros` themselves.
struct FakeClock {
    static inline uint32_t micros = 0;
    static inline uint32_t step = 100;
    static inline uint32_t lastRead = 0;
    static inline int32_t reads = 0;
    static inline uint32_t oversleep = 0;  // microseconds a sleep wakes late
    static inline std::vector<uint32_t> sleeps;  // each sleep asked for, in ms

    static uint32_t read() {
        lastRead = micros;
        micros += step;
        reads++;
        return lastRead;
    }
    static void sleep(uint32_t ms) {
        sleeps.push_back(ms);
        micros += ms * 1000 + oversleep;
    }
    static void install(uint32_t start, uint32_t perRead = 100) {
        micros = start;
        step = perRead;
        reads = 0;
        oversleep = 0;
        sleeps.clear();
        z_time_setSource(read);
        z_time_setSleep(sleep);
    }
    static uint32_t lastMilis() { return lastRead / 1000; }
};

// Pushes a joystick button event into SDL's queue, as the device does for
// its buttons; the next input poll sees it.
inline void pushJoy(int32_t button, int32_t down) {
    SDL_Event event{};
    event.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
    event.jbutton.which = 0;
    event.jbutton.button = static_cast<Uint8>(button);
    event.jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&event), 0);
}

// Pushes a key event, as a PC's keyboard gives.
inline void pushKey(SDLKey key, int32_t down) {
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    ASSERT_EQ(SDL_PushEvent(&event), 0);
}

// Pushes a quit event, as closing the window or SIGINT gives.
inline void pushQuit() {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 0);
}

// The settings every device test starts from: a plain 320x240 window, no
// sound, direct drawing, 60 frames per second without tracking, nothing
// logged, and no configuration file (whatever the working folder holds).
inline void defaultSettings() {
    zel_defaults();
    zel_set("conf", "");
    zelSet.quiet = 1;
    zelSet.window = 1;
    zelSet.width = 320;
    zelSet.height = 240;
    zelSet.fps = 60;
    zelSet.trackFps = 0;
    zelSet.sound = 0;
    zelSet.fakeScreen = 0;
    zelSet.fixWizTear = 0;
}

// Installs the fake clock and the default settings; the test body may change
// zelSet and then call openScreen(), which starts the framework up to the
// screen (or up to the module it names) with the settings as they are then.
// Whatever was started is stopped after the test.
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        defaultSettings();
        FakeClock::install(0);
    }
    void TearDown() override {
        z_app_stop();
        z_time_setSource(nullptr);
    }
    void openScreen(const char* lastModule = "screen") {
        ASSERT_EQ(z_app_start(lastModule), 1);
        ASSERT_EQ(SDL_WasInit(z_sdl_initFlags()), z_sdl_initFlags()) << SDL_GetError();
    }
    Pixel surfacePixel(int32_t index) const {
        return static_cast<const Pixel*>(z_screen->pixels)[index];
    }
};

// The framework started up to input (screen, sprite registry, frame pacing,
// the input registry): enough to run frames. A rig that needs more names
// the last module it needs.
class FrameTest : public ScreenTest {
protected:
    explicit FrameTest(const char* lastModule = "input") : lastModule(lastModule) {}
    void SetUp() override {
        ScreenTest::SetUp();
        openScreen(lastModule);
    }

    const char* lastModule;
};

}  // namespace rig
