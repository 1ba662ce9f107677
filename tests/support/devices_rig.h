// Shared rig for the clock, screen and input tests: a fake microsecond
// counter that advances on every reading, and a 320x240 screen opened on
// SDL's dummy video driver so that whole frames can run.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include "zel.h"

namespace rig {

// Every reading returns the count and then moves it on by `step`, so a
// busy wait always ends; tests add "work" by moving `micros` themselves.
struct FakeClock {
    static inline uint32_t micros = 0;
    static inline uint32_t step = 100;
    static inline uint32_t lastRead = 0;
    static inline int32_t reads = 0;

    static uint32_t read() {
        lastRead = micros;
        micros += step;
        reads++;
        return lastRead;
    }
    static void install(uint32_t start, uint32_t perRead = 100) {
        micros = start;
        step = perRead;
        reads = 0;
        z_time_setSource(read);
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

// The settings every device test starts from: a plain 320x240 window, no
// sound, direct drawing, 60 frames per second without tracking.
inline void defaultSettings() {
    zel_defaults();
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

// Opens SDL's video (and joystick) subsystems and the screen; the test body
// may change zelSet and call openScreen() itself when it needs other modes.
class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        defaultSettings();
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        FakeClock::install(0);
    }
    void TearDown() override {
        if (opened) z__screen_free();
        z_time_setSource(nullptr);
        SDL_Quit();
    }
    void openScreen() {
        z__screen_set();
        opened = 1;
    }
    Pixel surfacePixel(int32_t index) const {
        return static_cast<const Pixel*>(z_screen->pixels)[index];
    }

    int32_t opened = 0;
};

// A screen, frame pacing and the input registry: enough to run frames.
class FrameTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        openScreen();
        z__input_set();
        z__fps_set();
    }
    void TearDown() override {
        z__input_free();
        ScreenTest::TearDown();
    }
};

}  // namespace rig
