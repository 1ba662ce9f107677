// Facts about the GP2X Wiz that both builds share: its 18 buttons (names and
// SDL joystick numbers; a PC registers them too, for a joystick and so that
// bindings name the same controls on both), the volume controls' bindings,
// the mmuhack kernel module and the firmware menu. Only data and the
// registration of the buttons: nothing here touches the device, and CMake
// builds zel_wiz_facts.cpp on both platforms.
#pragma once
#include <cstdint>

#include "platform/zel_platform.h"

// One of the Wiz's buttons: its name in bindings and its SDL joystick
// button number.
struct WizButton {
    const char* name;
    int32_t code;
};
// How many buttons the Wiz has.
constexpr int32_t Z__WIZ_BUTTONS = 18;
// The Wiz's 18 buttons in registration order, which is also the order in
// which bindings match.
inline constexpr WizButton z__wiz_buttons[Z__WIZ_BUTTONS] = {
    {"wiz.Up", 0},     {"wiz.Down", 4},     {"wiz.Left", 2},     {"wiz.Right", 6},
    {"wiz.UpLeft", 1}, {"wiz.UpRight", 7},  {"wiz.DownLeft", 3}, {"wiz.DownRight", 5},
    {"wiz.L", 10},     {"wiz.R", 11},       {"wiz.A", 12},       {"wiz.B", 13},
    {"wiz.X", 14},     {"wiz.Y", 15},       {"wiz.Menu", 8},     {"wiz.Select", 9},
    {"wiz.VolUp", 16}, {"wiz.VolDown", 17},
};

// The joystick number of the button named name ("wiz.B"), or -1 for a name
// the Wiz has not (at compile time too, for tables).
constexpr int32_t z__wiz_buttonCode(const char* name) {
    for (const WizButton& button : z__wiz_buttons) {
        int32_t at = 0;
        while (button.name[at] != '\0' && button.name[at] == name[at]) at++;
        if (button.name[at] == name[at]) return button.code;
    }
    return -1;
}

// The volume buttons' bindings; "gp2x." names the GP2X's buttons, which a
// Wiz build never registers.
inline constexpr VolumeBindings z__wiz_volumeBindings = {"gp2x.VolUp, wiz.VolUp",
                                                         "gp2x.VolDown, wiz.VolDown"};

// The mmuhack kernel module: "./mmuhack.ko" in the working folder (the
// program's own when the firmware starts it; insmod loads it from there),
// its node and the commands that load and unload it.
inline constexpr KernelModule z__wiz_mmuHack = {
    "./mmuhack.ko",
    "/dev/mmuhack",
    "/sbin/insmod mmuhack.ko",
    "/sbin/rmmod mmuhack",
};

// The firmware menu: "gp2xmenu" in "/usr/gp2x".
inline constexpr FirmwareMenu z__wiz_firmwareMenu = {"/usr/gp2x", "gp2xmenu"};

// Registers the 18 buttons, as joystick buttons, in table order.
void z__wiz_registerButtons(List* registry);
