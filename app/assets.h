// The tool's assets by name: the ten controls with their bindings and what
// each does, the nine fonts and the five sprites that load makes and every
// screen uses. The indices here are the only names of the table entries.
#pragma once
#include <cstddef>
#include <cstdint>

#include "zel_pack_blit.h"
#include "zel_pack_input.h"

// Controls, indices into `controls`.
constexpr int32_t CONTROL_MENU = 0;  // leave from a menu; continue after a task
constexpr int32_t CONTROL_UP = 1;  // move the selection up
constexpr int32_t CONTROL_DOWN = 2;  // move the selection down
constexpr int32_t CONTROL_B = 3;  // accept the selected item
constexpr int32_t CONTROL_X = 4;  // cancel (location menu)
constexpr int32_t CONTROL_SELECT = 5;  // flip the safety switch
constexpr int32_t CONTROL_PAGE_UP = 6;  // a report's page up; held a second: its start
constexpr int32_t CONTROL_PAGE_DOWN = 7;  // a report's page down; held a second: its end
constexpr int32_t CONTROL_START = 8;  // a report's start (a PC key only)
constexpr int32_t CONTROL_END = 9;  // a report's end (a PC key only)
constexpr int32_t CONTROL_COUNT = 10;

// The binding of each control: a PC key, then the Wiz button (none for the
// start and the end: on the device, holding a page key stands for them).
inline constexpr const char* CONTROL_BINDINGS[CONTROL_COUNT] = {
    "pc.Enter, wiz.Menu", "pc.Up, wiz.Up",    "pc.Down, wiz.Down",  "pc.z, wiz.B", "pc.x, wiz.X",
    "pc.c, wiz.Select",   "pc.PageUp, wiz.L", "pc.PageDown, wiz.R", "pc.Home",     "pc.End",
};

// What each control does, for the help text ("a report": a finished task's
// report, on its screen until MENU).
inline constexpr const char* CONTROL_ROLES[CONTROL_COUNT] = {
    "leave the program from a menu; continue after a task",
    "move the selection, or a report, up a line (held: repeats)",
    "move the selection, or a report, down a line (held: repeats)",
    "choose the selected item",
    "back from the location menu to the task menu",
    "flip the safety switch (in either menu)",
    "a report's page up; held for a second: its start",
    "a report's page down; held for a second: its end",
    "a report's start",
    "a report's end",
};

// Fonts, indices into `fonts`, by look: six of the full character set, then
// three of capitals only.
constexpr int32_t FONT_WHITE = 0;
constexpr int32_t FONT_GREY = 1;
constexpr int32_t FONT_BLUE = 2;
constexpr int32_t FONT_ORANGE = 3;
constexpr int32_t FONT_RED = 4;
constexpr int32_t FONT_GREEN = 5;
constexpr int32_t FONT_CAPS_WHITE = 6;
constexpr int32_t FONT_CAPS_GREY = 7;
constexpr int32_t FONT_CAPS_ORANGE = 8;
constexpr int32_t FONT_COUNT = 9;

// Sprites, indices into `sprites`.
constexpr int32_t SPRITE_SAFETY_BAR = 0;  // 312x17, behind the safety switch's text
constexpr int32_t SPRITE_BAR = 1;  // 312x23, the header and the footer
constexpr int32_t SPRITE_ITEM = 2;  // 312x17, behind a menu item
constexpr int32_t SPRITE_HIGHLIGHT = 3;  // 312x17, blended over the selected item
constexpr int32_t SPRITE_SAFETY_OFF = 4;  // 312x17, the safety bar in red, while the switch is off
constexpr int32_t SPRITE_COUNT = 5;

// The tool's controls, made by load and freed by unload.
extern Input* controls[CONTROL_COUNT];
// A key's name as the footer and the help show it: a button's name after its
// last "." (all of it without one) in capitals, cut to size - 1 characters
// ("wiz.Menu" and "Menu" give "MENU"); size at least 1.
void control_keyName(const char* buttonName, char* name, size_t size);
// The tool's font ids, loaded by load.
extern int32_t fonts[FONT_COUNT];
// The tool's bar and item sprites, made by load (the sprite registry owns them).
extern Sprite* sprites[SPRITE_COUNT];
