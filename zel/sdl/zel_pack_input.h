// Named controls over the device's buttons (and, on a PC, keyboard keys):
// the button registry, binding strings, shared pressed flags, unpress, the
// wait for a press, the pointer tests and the quit event.
#pragma once
#include <cstdint>

#include "zel_pack_list.h"

// One registered button ("wiz.B", "pc.z"): its code and pressed flag, shared
// by every control that binds it.
struct Button {
    char* buttonName;
    int32_t code;
    int32_t pressed;
    int32_t isKey;  // 1: code is an SDL key symbol; 0: a joystick button number
};

// A control: the registered buttons its binding names, in binding order,
// and its label (the first button's name after its last ".").
struct Input {
    List* buttons;
    char* label;
    int32_t bound;  // 1 when the binding named at least one button
};

// Start hook: registers the target's buttons (the Wiz's 18), then the
// platform's own (a PC's keys), opens joystick 0 and the platform's own
// button sources.
void z__input_set();
// Stop hook: frees the registry and closes the joystick and those sources.
void z__input_free();
// Polls SDL's events once (presses, releases, the pointer, and quit, which
// requests the null state and is kept for z_input_quitRequested), then the
// platform's own button sources.
void z__input_get();
// A new control bound to the buttons a binding names ("pc.Enter, wiz.Menu":
// names separated by commas or spaces).
Input* z_input_set(const char* binding);
// Frees the control (not the registered buttons).
void z_input_free(Input* input);
// 1 when any of the control's buttons is pressed, else 0.
int32_t z_input_get(Input* input);
// Clears the pressed flag of every button of the control.
void z_input_unpress(Input* input);
// As z_input_get, and unpresses the control when it was pressed.
int32_t z_input_getUnpress(Input* input);
// Runs frames until the control is pressed anew (then unpresses it and
// returns 1) or a quit is requested (returns 0).
int32_t z_input_waitFor(Input* input);
// 1 once a quit event (the window's close button; SIGINT or SIGTERM, which
// SDL turns into one) has arrived since input started, else 0.
int32_t z_input_quitRequested();
// Forgets a quit request, for a program that asks before it leaves (and for
// tests); the null state it requested stays requested.
void z_input_forgetQuit();
// 1 when a left click arrived this frame within one pixel of (x, y).
int32_t z_input_touchedPoint(int32_t x, int32_t y);
// 1 when a left click arrived this frame inside the w x h rectangle at (x, y).
int32_t z_input_touchedRect(int32_t x, int32_t y, int32_t w, int32_t h);
// 1 when some button can be pressed at all: joystick 0 has buttons, or the
// platform has its own (a PC's keyboard, the device's GPIO or event devices).
int32_t z_input_hasButtons();
// Test seam: makes z_input_hasButtons answer 0 or 1 whatever was found;
// -1 restores the real answer.
void z_input_setHasButtons(int32_t answer);

// Adds one button to the registry; the platform layer uses it for its buttons.
void z__input_register(List* registry, const char* name, int32_t code, int32_t isKey);
// Sets the pressed flag (1 or 0) of the joystick button numbered code; the
// platform layer's own button sources report through it.
void z__input_setButton(int32_t code, int32_t pressed);
