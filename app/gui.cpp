// The tool's one screen layout in its two variants: the menu screen (header,
// items with their fading highlight, footer, safety bar) and the console
// screen (the console's view, console.h, with its scroll bar). Owns the
// current task title and the menu items; fonts, sprites and controls are
// made by load and only read here (the footer names the controls' keys by
// their labels).
#include "gui.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "assets.h"
#include "safety.h"
#include "version.h"
#include "zel_pack_draw.h"
#include "zel_pack_font.h"
#include "zel_pack_mem.h"
#include "zel_pack_str.h"

char* currentTask = nullptr;

namespace {

// Blitter index of every text: unclipped, with the transparent colour.
constexpr int32_t kTextBlitter = 1;
constexpr int32_t kBarX = 4;
constexpr int32_t kTextX = 12;
constexpr int32_t kConsoleX = 8;
constexpr int32_t kConsoleLineStep = 10;
constexpr int32_t kHighlightStep = 32;
constexpr int32_t kHighlightFull = 256;
// The scroll bar: 2 pixels wide, its right edge under the bars' right
// edge, beside the console's rows; the thumb never shrinks below 4 rows.
constexpr int32_t kScrollBarRightMargin = 4;
constexpr int32_t kScrollBarWidth = 2;
constexpr int32_t kScrollThumbMin = 4;

// An 8-bit-per-channel colour in the screen's RGB565.
constexpr Pixel rgb565(int32_t r, int32_t g, int32_t b) {
    return static_cast<Pixel>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}
constexpr Pixel kScrollTrackColour = rgb565(48, 48, 48);
constexpr Pixel kScrollThumbColour = rgb565(200, 200, 200);

// The console shows changes made with B while the switch stays on.
int32_t changesMade = 0;

// What the safety bar says and how it looks: the switch's word, what it
// means, and the bar behind them. ON and OFF differ at a glance, by colour
// as well as by word.
struct SafetyLook {
    const char* word;
    const char* note;
    int32_t bar;
};

constexpr SafetyLook kSwitchOff = {"OFF", " - Files will be written", SPRITE_SAFETY_OFF};
constexpr SafetyLook kSwitchOn = {"ON", " - Files will not be written", SPRITE_SAFETY_BAR};
// The console of the changes a dry run offered, made with B: the switch is
// still on, and the bar does not contradict the card.
constexpr SafetyLook kChangesMade = {"ON", " - The changes shown were made", SPRITE_SAFETY_BAR};

// "Kestrom 1.1": the name and the version joined by a space, at compile time.
constexpr auto kProgramTitle = [] {
    constexpr size_t kName = sizeof KESTROM_NAME - 1, kVersion = sizeof KESTROM_VERSION;
    std::array<char, kName + 1 + kVersion> title{};
    for (size_t i = 0; i < kName; i++) title[i] = KESTROM_NAME[i];
    title[kName] = ' ';
    for (size_t i = 0; i < kVersion; i++) title[kName + 1 + i] = KESTROM_VERSION[i];
    return title;
}();

// One part of the footer: a control's key name (white) and what it does
// on the menus (blue); green separators stand between the parts.
struct FooterPart {
    int32_t control;
    const char* role;
};

constexpr FooterPart kFooter[] = {
    {CONTROL_B, " select"},
    {CONTROL_X, " cancel "},
    {CONTROL_MENU, " exit"},
    {CONTROL_SELECT, " toggle safety"},
};

// A key name's longest text, the terminator included; button names are
// a few letters.
constexpr size_t kKeyNameSize = 16;

int32_t text(int32_t x, int32_t y, int32_t font, const char* value) {
    return z_font_text(Z_FONT_LEFT, x, y, fonts[font], kTextBlitter, value);
}

int32_t contentTop() { return sprites[SPRITE_BAR]->height + 8; }

void drawHeader() {
    z_blit_NCNT_plain(sprites[SPRITE_BAR], kBarX, 4);
    if (currentTask) text(kTextX, 12, FONT_ORANGE, currentTask);
    // The version digits are drawn grey over the white ones.
    const int32_t right = z_width - 12;
    z_font_text(Z_FONT_RIGHT, right, 12, fonts[FONT_CAPS_WHITE], kTextBlitter,
                kProgramTitle.data());
    z_font_text(Z_FONT_RIGHT, right, 12, fonts[FONT_CAPS_GREY], kTextBlitter, KESTROM_VERSION);
}

// The track beside the 18 rows, and on it the thumb: as long against the
// track as the view against the report, as far down as the view is.
void drawScrollBar(const ConsoleView& view) {
    const int32_t right = z_width - kScrollBarRightMargin - 1;
    const int32_t left = right - kScrollBarWidth + 1;
    const int32_t top = contentTop();
    const int32_t track = CONSOLE_LINES * kConsoleLineStep;
    int32_t thumb = track * CONSOLE_LINES / lines->items;
    if (thumb < kScrollThumbMin) thumb = kScrollThumbMin;
    const int32_t offset =
        static_cast<int32_t>(static_cast<int64_t>(track - thumb) * view.index / view.lastTop);
    z_draw_rectangle(left, top, right, top + track - 1, kScrollTrackColour);
    z_draw_rectangle(left, top + offset, right, top + offset + thumb - 1, kScrollThumbColour);
}

// The console's lines are cut with "..." beyond this width.
int32_t consoleWidth() { return z_width - 16; }

void drawConsole() {
    const ConsoleView view = console_view();
    int32_t y = contentTop();
    const ListNode* node = view.top;
    for (int32_t row = 0; row < CONSOLE_LINES && node != lines->last; row++, node = node->next) {
        const ConsoleLine* line = static_cast<const ConsoleLine*>(node->content);
        z_font_text(Z_FONT_LEFT, kConsoleX, y, line->font, kTextBlitter, line->shown);
        y += kConsoleLineStep;
    }
    if (view.barShown && lines->items > CONSOLE_LINES) drawScrollBar(view);
}

// The selected item's highlight grows towards full strength, the others
// fade out, one step per drawing.
void stepHighlight(MenuItem* item, int32_t selected) {
    if (selected) {
        item->highlight += kHighlightStep;
        if (item->highlight > kHighlightFull) item->highlight = kHighlightFull;
    } else {
        item->highlight -= kHighlightStep;
        if (item->highlight < 0) item->highlight = 0;
    }
}

void drawItems(Menu* menu) {
    List* items = menu->itemList;
    const int32_t step = sprites[SPRITE_ITEM]->height + 2;
    int32_t y = contentTop();
    while (z_list_iterate(items)) {
        MenuItem* item = static_cast<MenuItem*>(items->current->content);
        stepHighlight(item, items->current == menu->selectedNode);
        z_blit_NCNT_plain(sprites[SPRITE_ITEM], kBarX, y);
        z_blit_NCNT_a(sprites[SPRITE_HIGHLIGHT], kBarX, y, item->highlight);
        text(kTextX, y + 5, FONT_CAPS_WHITE, item->text);
        y += step;
    }
}

// The name of the key that plays a control's role: its label (the first
// registered button of its binding) in capitals, so "B" and "MENU" on the
// device, "Z" and "ENTER" on a PC, where its keys come first in the
// bindings; empty for a control that is missing or bound to nothing.
void keyName(const Input* control, char* name) {
    const char* label = control != nullptr && control->label != nullptr ? control->label : "";
    control_keyName(label, name, kKeyNameSize);
}

void drawFooter() {
    const int32_t barHeight = sprites[SPRITE_BAR]->height;
    z_blit_NCNT_plain(sprites[SPRITE_BAR], kBarX, z_height - barHeight - 5);
    const int32_t y = z_height - barHeight + 3;
    int32_t x = kTextX;
    for (const FooterPart& part : kFooter) {
        if (&part != kFooter) x = text(x, y, FONT_GREEN, " / ");
        char name[kKeyNameSize];
        keyName(controls[part.control], name);
        x = text(x, y, FONT_WHITE, name);
        x = text(x, y, FONT_BLUE, part.role);
    }
}

// The console screen, as the console draws it after each line.
void drawConsoleScreen() { gui_draw(nullptr); }

}  // namespace

void gui_makeConsole() { console_make(consoleWidth(), drawConsoleScreen); }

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

void gui_setChangesMade(int32_t made) { changesMade = made; }

void drawDryRun(int32_t consoleVariant) {
    const SafetyLook& look = !ini_dryRun()                   ? kSwitchOff
                             : consoleVariant && changesMade ? kChangesMade
                                                             : kSwitchOn;
    const int32_t barHeight = sprites[look.bar]->height;
    const int32_t y = consoleVariant ? z_height - barHeight - 5
                                     : z_height - sprites[SPRITE_BAR]->height - barHeight - 7;
    z_blit_NCNT_plain(sprites[look.bar], kBarX, y);
    int32_t x = text(kTextX, y + 5, FONT_WHITE, "Safety ");
    x = text(x, y + 5, FONT_CAPS_WHITE, look.word);
    text(x, y + 5, FONT_WHITE, look.note);
}
