// The tool's screen: header, menu items with their fading highlight, footer,
// the safety bar, and the 18-line task console echoed to standard output.
#pragma once
#include <cstdint>

#include "zel_pack_list.h"
#include "zel_pack_menu.h"

// One console line: the font id it is drawn in and its own copy of the text.
struct ConsoleLine {
    int32_t font;
    char* text;
};

// One menu item: its own copy of the label and its highlight, 0 to 256.
struct MenuItem {
    char* text;
    int32_t highlight;
};

// The most lines the console holds; older ones leave it.
constexpr int32_t CONSOLE_LINES = 18;

// The console's lines (ConsoleLine), oldest first.
extern List* lines;
// The current task title shown in the header, or null before the first.
extern char* currentTask;

// Creates the empty console (load, once).
void gui_makeConsole();
// Removes every line from the console (each task, first).
void gui_resetConsole();
// Removes every line and releases the console (unload).
void gui_freeConsole();
// Echoes the text to standard output, appends it to the console in the
// given font id (dropping the oldest line past 18) and presents the console
// screen at once.
void gui_consoleLine(int32_t font, const char* text);
// Stores a copy of the text as the current task title.
void gui_setCurrentTask(const char* text);
// A new menu item with a copy of the label and highlight 0.
MenuItem* gui_makeItem(const char* text);
// Releases a menu item and its text (a Menu's item release function).
void gui_freeItem(void* item);
// Draws the whole screen into the frame buffer, the menu screen for a menu
// or the console screen for null; does not present it.
void gui_draw(Menu* menu);
// Draws the safety bar: the console variant (nonzero) at the bottom, the
// menu variant (0) above the footer.
void drawDryRun(int32_t consoleVariant);
