// The GP2X Wiz's start report: what only the device can show (the frame
// buffer's mode, the joysticks SDL found, the event devices and their keys,
// the hardware timer, where the buttons come from), written to a file in
// the program's folder. Built on both platforms: the device's report hands
// it the device's nodes and what its clock and input found; a PC's tests
// hand it regular files, /dev/null, missing paths and folders of fake event
// devices, and check the text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "zel_wiz_buttons.h"
#include "zel_wiz_events.h"
#include "zel_wiz_gpio.h"
#include "zel_wiz_timer.h"

// One joystick SDL found: its name and button count.
struct JoystickFacts {
    char name[64];
    int32_t buttons;
};
// The most joysticks a report lists.
constexpr int32_t Z__WIZ_JOYSTICKS = 8;
// The joysticks SDL's joystick subsystem found, at most max; the count (0
// while the subsystem is not started).
int32_t z__wiz_sdlJoysticks(JoystickFacts* joysticks, int32_t max);

// How far the input looked for buttons: not at all (it did not start),
// SDL's joystick 0 alone (it has buttons), or else the GPIO device and the
// event devices with keys of the Wiz's buttons, read together.
enum class ButtonSearch : int32_t { NotLookedFor, Joystick, GpioAndEventDevices };
// What the input looked at for buttons and what it reads; the sources are
// read only where the search says they were looked at.
struct ButtonFacts {
    ButtonSearch search;
    const char* gpioPath;  // the GPIO device
    const char* layoutPath;  // its override file, read when the device opened
    const ButtonSources* sources;  // the GPIO device and the event devices read
    const GpioMaskLog* masks;  // the first masks seen so far
};

// A pixel layout as SDL gives it: bits per pixel and the colour masks.
struct PixelFacts {
    int32_t bitsPerPixel;
    uint32_t red, green, blue, alpha;
};
// SDL's video surface as the screen opened it, and the device's format
// under it (SDL draws through a shadow surface where they differ).
struct SurfaceFacts {
    int32_t opened;  // 0: the screen opened none (the rest is not read)
    int32_t width, height, pitch;
    uint32_t flags;
    PixelFacts pixels;
    PixelFacts device;  // SDL's video format
    const char* presentation;  // how the screen presents its frames to it
};

// Everything a start report tells beyond what it reads itself. The report
// opens only frameBuffer, inputFolder and the event devices in it.
struct StartFacts {
    const char* failure;  // the cause of a failed start, or null
    const char* videoDriver;  // SDL's video driver, or null when none started
    const char* frameBuffer;  // the frame-buffer device
    const SurfaceFacts* surface;
    const TimerFacts* timer;
    const JoystickFacts* joysticks;
    int32_t joystickCount;
    const char* inputFolder;  // the folder of the event devices
    const ButtonFacts* buttons;
};
// SDL's name of its frame-buffer video driver: the report reads the frame
// buffer's mode unless SDL started another driver.
inline constexpr const char* Z__WIZ_FRAME_BUFFER_DRIVER = "fbcon";
// Writes the report's lines to out: the program, the kernel, how the start
// went, SDL's video driver, the frame buffer's mode and line length, SDL's
// surface and how frames reach it, the clock and the timer, the joysticks,
// the event devices with their key codes, and the buttons' source (or that
// there is none, or that the input never looked).
void z__wiz_writeStartReport(FILE* out, const StartFacts& facts);
// Writes an event device's keys after its name: ": 3 key codes: 28 103 108;
// the Wiz's buttons: wiz.Up wiz.Down wiz.Menu" (or "; none of the Wiz's
// buttons"), codes ascending, buttons in the Wiz's table order.
void z__wiz_writeKeys(FILE* out, const KeyBits& keys);
// Writes the report to the file at path (replacing it) and logs where, or
// that and why it could not; 1 when it was written.
int32_t z__wiz_saveStartReport(const char* path, const StartFacts& facts);
// The report's path: name in the folder of the program selfLink links to
// (the device gives "/proc/self/exe"), else in the folder of argv0 (null:
// none) when it names one, else in the working folder.
void z__wiz_reportPath(const char* selfLink, const char* argv0, const char* name, char* path,
                       size_t size);
