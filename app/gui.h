// The tool's screen: header, menu items with their fading highlight, footer
// (the keys named by the controls' labels), the safety bar, and the task
// console (console.h) drawn with its view.
#pragma once
#include <cstdint>

#include "console.h"
#include "zel_pack_menu.h"

// One menu item: its own copy of the label and its highlight, 0 to 256.
struct MenuItem {
    char* text;
    int32_t highlight;
};

// The current task title shown in the header, or null before the first.
extern char* currentTask;
// Creates the empty console (load, once).
void gui_makeConsole();
// Stores a copy of the text as the current task title.
void gui_setCurrentTask(const char* text);
// A new menu item with a copy of the label and highlight 0.
MenuItem* gui_makeItem(const char* text);
// Releases a menu item and its text (a Menu's item release function).
void gui_freeItem(void* item);
// Draws the whole screen into the frame buffer, the menu screen for a menu
// or the console screen for null; does not present it.
void gui_draw(Menu* menu);
// Says whether the console shows the changes a dry run offered, made with
// B while the safety switch stays on (1), or a run the switch decided (0,
// the default): the console's safety bar then says that the changes shown
// were made.
void gui_setChangesMade(int32_t made);
// Draws the safety bar: the console variant (nonzero) at the bottom, the
// menu variant (0) above the footer; red with OFF while the switch is off,
// green with ON while it is on.
void drawDryRun(int32_t consoleVariant);
