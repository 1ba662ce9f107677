// The tool's screen: header, menu items with their fading highlight, footer,
// the safety bar, and the 18-line task console echoed to standard output.
#pragma once
#include <cstdint>

#include "zel_pack_blit.h"
#include "zel_pack_list.h"
#include "zel_pack_menu.h"

struct ConsoleLine {
    int32_t font;
    char* text;
};

struct MenuItem {
    char* text;
    int32_t highlight;
};

constexpr int32_t CONSOLE_LINES = 18;

extern int32_t fonts[9];
extern Sprite* sprites[4];
extern List* lines;
extern char* currentTask;

void gui_makeConsole();
void gui_resetConsole();
void gui_freeConsole();
void gui_consoleLine(int32_t font, const char* text);
void gui_setCurrentTask(const char* text);
MenuItem* gui_makeItem(const char* text);
void gui_freeItem(void* item);
void gui_draw(Menu* menu);
void drawDryRun(int32_t consoleVariant);
