// The platform layer's contract, both ways: what each platform (a PC, the
// GP2X Wiz) supplies to the framework's modules, and the few calls up into
// the framework a platform may make. A platform's files include this file,
// system headers and their own folder's headers, nothing else: the SDL side
// reaches them only through the functions below, and they reach it only
// through the calls up at the end. Each platform has one small file per
// module under platform/<name>/, and CMake picks the folder; the handheld
// the program is made for (its controls, volume bindings, kernel module and
// firmware menu, which a PC stands in for) is the target folder's
// zel_target.h, built on these types. Built on both: the monotonic clock
// in zel_monotonic.cpp and what is put back for the hand-off in
// zel_restore.cpp.
// Private to the zel library: no public header includes it and only the
// framework's build has this folder on its include path (tests name it by
// its path).
#pragma once
#include <cstdint>

#include "internal/zel_fill.h"
#include "zel_pack_file.h"
#include "zel_pack_list.h"
#include "zel_pack_screen.h"
#include "zel_pack_str.h"

// Clock: a free-running unsigned 32-bit microsecond count.
// Opens the counter (on the Wiz: maps, starts and checks the hardware timer).
void z__platform_timeOpen();
// The counter now, in microseconds; wraps every 2^32 us.
uint32_t z__platform_timeMicros();
// Stops the counter and releases what z__platform_timeOpen took.
void z__platform_timeClose();
// The system's monotonic clock in microseconds, cut to 32 bits so that it
// wraps every 2^32 us as the platforms' counters do (both builds).
uint32_t z__platform_monotonicMicros();
// The monotonic clock's tick (clock_getres), in whole microseconds, at
// least 1: the step of its readings, and the grain of a sleep (both
// builds). A kernel without high-resolution timers ticks every 1/HZ s.
uint32_t z__platform_monotonicTickMicros();

// Pixels: z__platform_fillPairs, the fastest store loop the platform has
// for pixel pairs (zel_fill_<platform>.cpp, in the SDL-free core), is
// declared under the drawing modules that call it (internal/zel_fill.h).

// Screen: sends the frame-buffer request of the tearing fix (failures ignored).
void z__platform_tearFix();

// Hardware: runs a shell command, its outcome ignored (a PC runs nothing).
void z__platform_run(const char* command);
// 1 when the device node at path opens for reading and writing, else 0.
int32_t z__platform_probe(const char* path);

// A kernel module the hardware module loads (the target's) when the working folder holds
// its file: the file, the device node it provides, and the shell commands
// that load and unload it.
struct KernelModule {
    const char* moduleFile;
    const char* deviceNode;
    const char* loadCommand;
    const char* unloadCommand;
};

// SDL start-up: sets SDL's environment where the platform has a rule, before
// SDL starts (through z__platform_setDefaultEnvironment, so the hand-off
// puts it back). On a PC the video driver is the X11 window unless
// SDL_VIDEODRIVER names another, so SDL never falls back to the frame-buffer
// console (/dev/fb0) or a terminal when there is no display; on the device
// the frame-buffer driver is told there is no mouse, and its device, and
// the hang-up SDL's console set-up may send is ignored for the run.
void z__platform_chooseVideo();

// Input: the buttons' registry and the platform's own sources of presses.
// Registers every button the platform names, in the order bindings match
// them (through z__framework_registerButton).
void z__platform_registerButtons(List* registry);
// Opens the platform's own button sources once SDL's joystick 0 is open
// (joystickButtons: its button count, 0 without one); 1 when the platform
// has buttons of its own (a PC's keyboard, the device's GPIO or event devices).
int32_t z__platform_openButtons(int32_t joystickButtons);
// Reads those sources once per input poll, without waiting; each change
// reaches the registry through z__framework_setButton.
void z__platform_pollButtons();
// Closes what z__platform_openButtons opened.
void z__platform_closeButtons();

// The bindings of the two volume controls (the target's, read by the sound
// module).
struct VolumeBindings {
    const char* up;
    const char* down;
};

// Start report: called by z_app_start once every module has started, or when
// a start step failed (failure: its cause), before anything is stopped. The
// device writes what only it can show into a file in the program's folder; a
// PC writes nothing.
void z__platform_reportStart(const char* failure);

// What the platform changes in the process for its own run, put back for
// the firmware menu (both builds; the environment's names are kept, not
// copied, so they are literals).
// Sets the environment variable name to value unless it is there already,
// remembering how it was.
void z__platform_setDefaultEnvironment(const char* name, const char* value);
// Ignores the signal from now on, remembering how it was handled.
void z__platform_ignoreSignal(int32_t signal);
// Puts back every variable and signal changed through the two above as it
// was before the first change (a value, or absent; a handling), and
// forgets them; the hand-off calls it right before the exec.
void z__platform_restoreStart();

// The firmware menu a run hands the device back to (the target's): the
// folder it runs in and its program, taken relative to that folder.
struct FirmwareMenu {
    const char* folder;
    const char* program;
};

// One of the target's buttons: its name in bindings and its SDL joystick
// button number.
struct TargetButton {
    const char* name;
    int32_t code;
};

// Calls up: what the framework offers its platform, the only calls a
// platform file makes into the layers above (zel/sdl/zel_platform_calls.cpp).
// Writes "zel: " + text to the framework's log (z__log).
void z__framework_log(const char* text);
// Adds one button to the input registry (isKey: a keyboard key, else a
// joystick button).
void z__framework_registerButton(List* registry, const char* name, int32_t code, int32_t isKey);
// Sets the pressed flag (1 or 0) of the joystick button numbered code.
void z__framework_setButton(int32_t code, int32_t pressed);
// The running program as its start report names it.
struct FrameworkProgram {
    const char* title;
    const char* version;
    const char* compiled;
    const char* path;  // argument zero as main received it, or null
    const char* logName;  // the report's file name, "<title>.log"
};
// The program's settings, its argument zero and its report's name.
FrameworkProgram z__framework_program();
struct SDL_Surface;
// The screen's video surface, or null before the video mode is set.
SDL_Surface* z__framework_screen();
// How the screen presents its frames to that surface.
const char* z__framework_presentation();

// The target handheld's facts are the target folder's zel_target.h, over
// this file: z__target_buttons (Z__TARGET_BUTTONS of them, in the order
// bindings match them), z__target_volumeBindings, z__target_kernelModule
// and z__target_firmwareMenu, read by the modules that need them.
