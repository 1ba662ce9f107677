// Facts about the GP2X Wiz that the PC build shares: the names and joystick
// numbers of its 18 buttons (a PC registers them too, so bindings name the
// same controls on both), the mmuhack kernel module's file, node and
// commands, and where the firmware menu lives. Only data; nothing here
// touches the device.
#include "zel_platform.h"

const WizButton z__platform_wizButtons[Z__WIZ_BUTTONS] = {
    {"wiz.Up", 0},     {"wiz.Down", 4},     {"wiz.Left", 2},     {"wiz.Right", 6},
    {"wiz.UpLeft", 1}, {"wiz.UpRight", 7},  {"wiz.DownLeft", 3}, {"wiz.DownRight", 5},
    {"wiz.L", 10},     {"wiz.R", 11},       {"wiz.A", 12},       {"wiz.B", 13},
    {"wiz.X", 14},     {"wiz.Y", 15},       {"wiz.Menu", 8},     {"wiz.Select", 9},
    {"wiz.VolUp", 16}, {"wiz.VolDown", 17},
};

const MmuHack z__platform_mmuHack = {
    "./mmuhack.ko",
    "/dev/mmuhack",
    "/sbin/insmod mmuhack.ko",
    "/sbin/rmmod mmuhack",
};

const FirmwareMenu z__platform_firmwareMenu = {"/usr/gp2x", "gp2xmenu"};
