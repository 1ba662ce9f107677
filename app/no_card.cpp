// The no-card state: in place of the task menu when no card folder was
// given and the device's game folder is not on this machine (a PC started
// without --sd), it says so on the console screen and how to name the
// card, and waits for MENU, which leaves the program; every task would
// only have said that it cannot find the game folder. Owns nothing.
#include <cstdio>

#include "assets.h"
#include "card.h"
#include "gui.h"
#include "states.h"
#include "zel_pack_state.h"

void noCard() {
    gui_setCurrentTask("No card found");
    gui_resetConsole();
    char line[128];
    snprintf(line, sizeof line, "No card found: there is no %s", CARD_GAME);
    gui_consoleLine(fonts[FONT_RED], line);
    gui_consoleLine(fonts[FONT_WHITE], "Start Kestrom with the card's folder:");
    snprintf(line, sizeof line, "  kestrom %s DIR (a mounted card's root)", CARD_OPTION_SD);
    gui_consoleLine(fonts[FONT_WHITE], line);
    snprintf(line, sizeof line, "  %s=DIR kestrom (a device's whole tree)", CARD_ROOT_VARIABLE);
    gui_consoleLine(fonts[FONT_WHITE], line);
    char key[16];
    const Input* menu = controls[CONTROL_MENU];
    control_keyName(menu->label != nullptr ? menu->label : "MENU", key, sizeof key);
    snprintf(line, sizeof line, "Press %s to leave", key);
    gui_consoleLine(fonts[FONT_BLUE], line);
    gui_showPendingConsole();
    const ConsoleKeys keys = {controls[CONTROL_UP],      controls[CONTROL_DOWN],
                              controls[CONTROL_PAGE_UP], controls[CONTROL_PAGE_DOWN],
                              controls[CONTROL_START],   controls[CONTROL_END]};
    // A quit request ends the wait, and the null state it asked for stands.
    if (gui_waitScrolling(controls[CONTROL_MENU], nullptr, &keys) != 0) z_state_go(unload);
}
