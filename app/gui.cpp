// The tool's one screen layout in its two variants: the menu screen (header,
// items with their fading highlight, footer, safety bar) and the console on
// which the tasks report, 18 lines at most, each line echoed to standard
// output. Owns the console, its lines, the current task title and the menu
// items; fonts and sprites are made by load and only read here.
#include "gui.h"

#include <cstdio>
#include <cstdlib>

#include "ini.h"
#include "zel_pack_draw.h"
#include "zel_pack_font.h"
#include "zel_pack_mem.h"
#include "zel_pack_screen_sdl.h"
#include "zel_pack_str.h"

int32_t fonts[9];
Sprite* sprites[4];
List* lines = nullptr;
char* currentTask = nullptr;

namespace {

// Blitter index of every text: unclipped, with the transparent colour.
constexpr int32_t TEXT_BLITTER = 1;
constexpr int32_t BAR_X = 4;
constexpr int32_t TEXT_X = 12;
constexpr int32_t CONSOLE_X = 8;
constexpr int32_t CONSOLE_LINE_STEP = 10;
constexpr int32_t HIGHLIGHT_STEP = 32;
constexpr int32_t HIGHLIGHT_FULL = 256;

constexpr const char* PROGRAM_TITLE = "Kestrom 1.1";
constexpr const char* PROGRAM_VERSION = "1.1";

struct Label {
    const char* text;
    int32_t font;
};

// The footer's key names (font 0), explanations (2) and separators (5).
constexpr Label FOOTER[] = {
    {"B", 0},    {" select", 2}, {" / ", 5}, {"X", 0},      {" cancel ", 2},       {" / ", 5},
    {"MENU", 0}, {" exit", 2},   {" / ", 5}, {"SELECT", 0}, {" toggle safety", 2},
};

int32_t text(int32_t x, int32_t y, int32_t font, const char* value) {
    return z_font_text(Z_FONT_LEFT, x, y, fonts[font], TEXT_BLITTER, value);
}

void freeLine(ConsoleLine* line) {
    free(line->text);
    free(line);
}

void removeOldestLine() {
    freeLine(static_cast<ConsoleLine*>(z_list_peek(lines)));
    z_list_removeFirst(lines);
}

int32_t contentTop() { return sprites[1]->height + 8; }

void drawHeader() {
    z_blit_NCNT_plain(sprites[1], BAR_X, 4);
    if (currentTask) text(TEXT_X, 12, 3, currentTask);
    // The version digits are drawn grey over the white ones.
    const int32_t right = z_width - 12;
    z_font_text(Z_FONT_RIGHT, right, 12, fonts[6], TEXT_BLITTER, PROGRAM_TITLE);
    z_font_text(Z_FONT_RIGHT, right, 12, fonts[7], TEXT_BLITTER, PROGRAM_VERSION);
}

void drawConsole() {
    int32_t y = contentTop();
    while (z_list_iterate(lines)) {
        const ConsoleLine* line = static_cast<ConsoleLine*>(lines->current->content);
        z_font_fixed(Z_FONT_LEFT | Z_FONT_SAFE, CONSOLE_X, y, line->font, TEXT_BLITTER,
                     z_width - 16, line->text);
        y += CONSOLE_LINE_STEP;
    }
}

// The selected item's highlight grows towards full strength, the others
// fade out, one step per drawing.
void stepHighlight(MenuItem* item, int32_t selected) {
    if (selected) {
        item->highlight += HIGHLIGHT_STEP;
        if (item->highlight > HIGHLIGHT_FULL) item->highlight = HIGHLIGHT_FULL;
    } else {
        item->highlight -= HIGHLIGHT_STEP;
        if (item->highlight < 0) item->highlight = 0;
    }
}

void drawItems(Menu* menu) {
    List* items = menu->itemList;
    const int32_t step = sprites[2]->height + 2;
    int32_t y = contentTop();
    while (z_list_iterate(items)) {
        MenuItem* item = static_cast<MenuItem*>(items->current->content);
        stepHighlight(item, items->current == menu->selectedNode);
        z_blit_NCNT_plain(sprites[2], BAR_X, y);
        z_blit_NCNT_a(sprites[3], BAR_X, y, item->highlight);
        text(TEXT_X, y + 5, 6, item->text);
        y += step;
    }
}

void drawFooter() {
    const int32_t barHeight = sprites[1]->height;
    z_blit_NCNT_plain(sprites[1], BAR_X, z_height - barHeight - 5);
    const int32_t y = z_height - barHeight + 3;
    int32_t x = TEXT_X;
    for (const Label& label : FOOTER) x = text(x, y, label.font, label.text);
}

}  // namespace

void gui_makeConsole() { lines = z_list_set(); }

void gui_resetConsole() {
    while (lines->items > 0) removeOldestLine();
}

void gui_freeConsole() {
    gui_resetConsole();
    z_list_free(lines);
    lines = nullptr;
}

// The tasks run without a frame loop, so each line is shown at once.
void gui_consoleLine(int32_t font, const char* text) {
    fputs(text, stdout);
    fputc('\n', stdout);
    ConsoleLine* line = static_cast<ConsoleLine*>(z_mem_alloc(sizeof(ConsoleLine)));
    line->font = font;
    line->text = z_str_dup(text);
    z_list_addLast(lines, line);
    if (lines->items > CONSOLE_LINES) removeOldestLine();
    gui_draw(nullptr);
    z_screen_show();
}

void gui_setCurrentTask(const char* text) {
    free(currentTask);
    currentTask = z_str_dup(text);
}

MenuItem* gui_makeItem(const char* text) {
    MenuItem* item = static_cast<MenuItem*>(z_mem_alloc(sizeof(MenuItem)));
    item->text = z_str_dup(text);
    item->highlight = 0;
    return item;
}

void gui_freeItem(void* item) {
    MenuItem* menuItem = static_cast<MenuItem*>(item);
    free(menuItem->text);
    free(menuItem);
}

void gui_draw(Menu* menu) {
    z_draw_fill(0);
    drawHeader();
    if (!menu) {
        drawConsole();
        drawDryRun(1);
        return;
    }
    drawItems(menu);
    drawFooter();
    drawDryRun(0);
}

void drawDryRun(int32_t consoleVariant) {
    const int32_t barHeight = sprites[0]->height;
    const int32_t y =
        consoleVariant ? z_height - barHeight - 5 : z_height - sprites[1]->height - barHeight - 7;
    z_blit_NCNT_plain(sprites[0], BAR_X, y);
    const int32_t on = ini_dryRun();
    int32_t x = text(TEXT_X, y + 5, 0, "Safety ");
    x = text(x, y + 5, 6, on ? "ON" : "OFF");
    text(x, y + 5, 0, on ? " - Files will not be written" : " - Files will be written");
}
