// The platform layer: what differs between the GP2X Wiz and a PC, and the
// facts about the Wiz that both builds share. Each platform has one small
// file per module under platform/<name>/, and CMake picks the folder; the
// shared facts live in zel_wiz_facts.cpp, and the timer block's mapping and
// the monotonic clock in zel_wiz_timer.cpp, both built on both. Private to
// the zel library: no public header includes it and only the library's
// build has this folder on its include path (the host platform's tests name
// it by its path).
#pragma once
#include <cstdint>

#include "zel_pack_list.h"

// Clock: a free-running unsigned 32-bit microsecond count.
// Opens the counter (on the Wiz: maps and starts the hardware timer).
void z__platform_timeOpen();
// The counter now, in microseconds; wraps every 2^32 us.
uint32_t z__platform_timeMicros();
// Stops the counter and releases what z__platform_timeOpen took.
void z__platform_timeClose();

// Screen: sends the frame-buffer request of the tearing fix (failures ignored).
void z__platform_tearFix();

// Hardware: runs a shell command, its outcome ignored (a PC runs nothing).
void z__platform_run(const char* command);
// 1 when the device node at path opens for reading and writing, else 0.
int32_t z__platform_probe(const char* path);

// SDL start-up: sets SDL's video driver where the platform has a rule,
// before SDL starts. On a PC it is the X11 window unless SDL_VIDEODRIVER
// names another, so SDL never falls back to the frame-buffer console
// (/dev/fb0) or a terminal when there is no display.
void z__platform_chooseVideo();

// Input: registers the platform's extra buttons after the device's 18.
void z__platform_registerKeys(List* registry);

// ---- Facts about the Wiz, the same in both builds

// One of the Wiz's buttons: its name in bindings and its SDL joystick
// button number.
struct WizButton {
    const char* name;
    int32_t code;
};
// How many buttons the Wiz has.
constexpr int32_t Z__WIZ_BUTTONS = 18;
// The Wiz's 18 buttons in registration order, which is also the order in
// which bindings match; both builds register them.
extern const WizButton z__platform_wizButtons[Z__WIZ_BUTTONS];

// The mmuhack kernel module: the file that must stand in the program's
// folder, the device node it provides, and the shell commands that load
// and unload it.
struct MmuHack {
    const char* moduleFile;
    const char* deviceNode;
    const char* loadCommand;
    const char* unloadCommand;
};
// The module's file "./mmuhack.ko", node and commands.
extern const MmuHack z__platform_mmuHack;

// The Wiz's timer block as mapped from a memory device: the descriptor and
// the block's first register (0x20000 bytes from physical 0xC0000000), or
// -1 and null when it could not be mapped.
struct TimerMap {
    int fd;
    volatile uint32_t* regs;
};
// Opens the memory device at path for reading and writing and maps the
// timer block. When the path does not open, is not a character device or
// does not map, nothing stays open, one log line says why and that the
// monotonic clock stands in, and the result is {-1, null}. Only the
// device's clock gives it "/dev/mem".
TimerMap z__platform_mapTimer(const char* path);
// The system's monotonic clock in microseconds, cut to 32 bits so that it
// wraps every 2^32 us as the Wiz's timer does.
uint32_t z__platform_monotonicMicros();

// The firmware menu a run hands the device back to: the folder it runs in
// and its program, taken relative to that folder.
struct FirmwareMenu {
    const char* folder;
    const char* program;
};
// "gp2xmenu" in "/usr/gp2x".
extern const FirmwareMenu z__platform_firmwareMenu;
