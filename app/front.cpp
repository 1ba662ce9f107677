// The two menu states: the task menu (front) picks a task or leaves the
// program, the location menu (iniMake) picks where the make task searches.
// Both let SELECT flip the safety switch. Each visit builds a fresh menu and
// releases it when the state ends.
// std::ssize through <array>, which also declares it: <iterator> brings in
// libstdc++'s locale headers, which musl's headers (the device build's) lack.
#include <array>

#include "assets.h"
#include "gui.h"
#include "ini.h"
#include "safety.h"
#include "states.h"
#include "zel_pack_fade.h"
#include "zel_pack_fps.h"
#include "zel_pack_input.h"
#include "zel_pack_menu.h"
#include "zel_pack_state.h"

namespace {

constexpr const char* kTaskItems[] = {"Make INI files", "Find missing icons",
                                      "Delete unused INI files", "Exit"};
constexpr State kTaskStates[] = {iniMake, iniIcons, iniDelete};

constexpr const char* kLocationItems[] = {"The 'game' folder", "The entire SD card",
                                          "Internal Memory (NAND)", "Back"};
constexpr int32_t kLocationOfItem[] = {LOCATION_GAME, LOCATION_SD, LOCATION_NAND};

template <int32_t N>
Menu* makeMenu(Input* cancel, const char* const (&items)[N]) {
    Menu* menu = z_menu_set(controls[CONTROL_DOWN], controls[CONTROL_UP], controls[CONTROL_B],
                            cancel, gui_freeItem);
    for (const char* item : items) z_menu_addItem(menu, gui_makeItem(item));
    return menu;
}

int32_t decided(const Menu* menu) {
    return menu->state == Z_MENU_ACCEPTED || menu->state == Z_MENU_CANCELLED;
}

// A choice is acted on one frame after the widget recorded it, so it is
// read before the menu gets its next update.
void frontFrame(Menu* menu) {
    if (z_input_getUnpress(controls[CONTROL_MENU])) {
        z_state_go(unload);
    } else if (decided(menu)) {
        const int32_t index = menu->selectedIndex;
        z_state_go(index >= 0 && index < std::ssize(kTaskStates) ? kTaskStates[index] : unload);
    } else {
        ini_toggleDryRun();
        z_menu_input(menu);
    }
}

void locationFrame(Menu* menu) {
    if (z_input_getUnpress(controls[CONTROL_MENU])) {
        z_state_go(unload);
    } else if (menu->state == Z_MENU_ACCEPTED) {
        const int32_t index = menu->selectedIndex;
        if (index >= 0 && index < std::ssize(kLocationOfItem)) {
            startPath = &locations[kLocationOfItem[index]];
            z_state_go(iniWork);
        } else {
            z_state_go(front);
        }
    } else if (menu->state == Z_MENU_CANCELLED) {
        z_state_go(front);
    } else {
        ini_toggleDryRun();
        z_menu_input(menu);
    }
}

// Runs frames until a successor is requested, then releases the menu. A
// quit that arrives with a frame's poll wins over the keys of that frame
// (a choice acted on then would request its state over the quit).
void runMenu(Menu* menu, void (*frame)(Menu*)) {
    while (z_state_unchanged) {
        z_fps_start();
        if (!z_input_quitRequested()) frame(menu);
        gui_draw(menu);
        z_fps_end();
    }
    z_menu_free(menu);
}

}  // namespace

void front() {
    // Only the first visit, right after the splash, fades in.
    static int32_t firstRun = 1;
    gui_setCurrentTask("Pick a task");
    Menu* menu = makeMenu(nullptr, kTaskItems);
    if (firstRun) {
        firstRun = 0;
        gui_draw(menu);
        z_fade_fromBlack(2);
    }
    runMenu(menu, frontFrame);
}

void iniMake() {
    gui_setCurrentTask("Where to look?");
    runMenu(makeMenu(controls[CONTROL_X], kLocationItems), locationFrame);
}
