// The GP2X Wiz as the handheld the program is made for: its 18 buttons
// (names and SDL joystick numbers; a PC registers them too, for a joystick
// and so that bindings name the same controls on both), the volume
// controls' bindings, the mmuhack kernel module and the firmware menu. Only
// data, nothing that touches the device, in the contract's types; CMake
// puts the target's folder on the framework's include path, so every
// module and platform reads these facts by the same names.
#pragma once
#include "zel_platform.h"

// How many buttons the Wiz has.
constexpr int32_t Z__TARGET_BUTTONS = 18;
// The Wiz's 18 buttons in registration order, which is also the order in
// which bindings match.
inline constexpr TargetButton z__target_buttons[Z__TARGET_BUTTONS] = {
    {"wiz.Up", 0},     {"wiz.Down", 4},     {"wiz.Left", 2},     {"wiz.Right", 6},
    {"wiz.UpLeft", 1}, {"wiz.UpRight", 7},  {"wiz.DownLeft", 3}, {"wiz.DownRight", 5},
    {"wiz.L", 10},     {"wiz.R", 11},       {"wiz.A", 12},       {"wiz.B", 13},
    {"wiz.X", 14},     {"wiz.Y", 15},       {"wiz.Menu", 8},     {"wiz.Select", 9},
    {"wiz.VolUp", 16}, {"wiz.VolDown", 17},
};

// The volume buttons' bindings; "gp2x." names the GP2X's buttons, which a
// Wiz build never registers.
inline constexpr VolumeBindings z__target_volumeBindings = {"gp2x.VolUp, wiz.VolUp",
                                                            "gp2x.VolDown, wiz.VolDown"};

// The mmuhack kernel module: "./mmuhack.ko" in the working folder (the
// program's own when the firmware starts it; insmod loads it from there),
// its node and the commands that load and unload it.
inline constexpr KernelModule z__target_kernelModule = {
    "./mmuhack.ko",
    "/dev/mmuhack",
    "/sbin/insmod mmuhack.ko",
    "/sbin/rmmod mmuhack",
};

// The firmware menu: "gp2xmenu" in "/usr/gp2x".
inline constexpr FirmwareMenu z__target_firmwareMenu = {"/usr/gp2x", "gp2xmenu"};
