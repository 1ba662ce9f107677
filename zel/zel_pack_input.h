// Named controls over the device's buttons (and, on a PC, keyboard keys):
// the button registry, binding strings, shared pressed flags, unpress, the
// wait for a press, the pointer tests and the quit event.
#pragma once
#include <cstdint>

#include "zel_pack_list.h"

struct Button {
    char* buttonName;
    int32_t code;
    int32_t pressed;
    int32_t isKey;  // 1: code is an SDL key symbol; 0: a joystick button number
};

struct Input {
    List* buttons;
    char* label;
    int32_t bound;
};

void z__input_set();
void z__input_free();
void z__input_get();
Input* z_input_set(const char* binding);
void z_input_free(Input* input);
int32_t z_input_get(Input* input);
void z_input_unpress(Input* input);
int32_t z_input_getUnpress(Input* input);
void z_input_waitFor(Input* input);
int32_t z_input_touchedPoint(int32_t x, int32_t y);
int32_t z_input_touchedRect(int32_t x, int32_t y, int32_t w, int32_t h);

// Adds one button to the registry; the platform layer uses it for its keys.
void z__input_register(List* registry, const char* name, int32_t code, int32_t isKey);
