// The two menu states: the task menu (front) picks a task of the task table
// or leaves the program, the location menu (iniMake) picks where a task
// that takes a location (the make task) searches.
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

// The task menu's last item, after the tasks.
constexpr const char* kExitItem = "Exit";

// The location menu's last item, after the locations.
constexpr const char* kBackItem = "Back";

Menu* makeMenu(Input* cancel) {
    return z_menu_set(controls[CONTROL_DOWN], controls[CONTROL_UP], controls[CONTROL_B], cancel,
                      gui_freeItem);
}

// The task menu: each task of the table by its label, then Exit.
Menu* makeTaskMenu() {
    Menu* menu = makeMenu(nullptr);
    for (int32_t i = 0; i < TASK_COUNT; i++) z_menu_addItem(menu, gui_makeItem(TASKS[i].label));
    z_menu_addItem(menu, gui_makeItem(kExitItem));
    return menu;
}

// The location menu: each location by its label, then Back.
Menu* makeLocationMenu() {
    Menu* menu = makeMenu(controls[CONTROL_X]);
    for (const Location& location : locations) z_menu_addItem(menu, gui_makeItem(location.label));
    z_menu_addItem(menu, gui_makeItem(kBackItem));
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
        if (index >= 0 && index < TASK_COUNT) {
            chosenTask = &TASKS[index];
            z_state_go(chosenTask->takesLocation ? iniMake : iniWork);
        } else {
            z_state_go(unload);
        }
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
        if (index >= 0 && index < LOCATION_COUNT) {
            startPath = &locations[index];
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
    Menu* menu = makeTaskMenu();
    if (firstRun) {
        firstRun = 0;
        gui_draw(menu);
        z_fade_fromBlack(2);
    }
    runMenu(menu, frontFrame);
}

void iniMake() {
    gui_setCurrentTask("Where to look?");
    runMenu(makeLocationMenu(), locationFrame);
}
