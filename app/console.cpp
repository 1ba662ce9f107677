// The task console: the whole report of a task, its view of 18 lines, the
// pacing of its presentations while a task runs and its scrolling on the
// finished screen. Owns the console's lines and view; the layout (gui.cpp)
// draws it, through the call it hands over at the start.
#include "console.h"

#include <cstdio>
#include <cstdlib>

#include "shown.h"
#include "zel_app_settings.h"
#include "zel_pack_font.h"
#include "zel_pack_fps.h"
#include "zel_pack_mem.h"
#include "zel_pack_screen_sdl.h"
#include "zel_pack_str.h"
#include "zel_pack_time.h"

List* lines = nullptr;

namespace {

// The width lines are cut to and the call that draws the console screen,
// both the layout's.
int32_t lineWidth = 0;
void (*drawScreen)() = nullptr;

// The view: the node of the first line shown (the tail sentinel while the
// console is empty) and its index. Scrolling walks one node per line, so
// drawing costs the same however long the report is.
ListNode* viewTop = nullptr;
int32_t viewIndex = 0;
// A scroll key has acted since the console was emptied: the bar shows.
int32_t scrollBarShown = 0;

// The console's presentations while a task runs: at most one a frame
// period, since no display shows more; a line drawn in between waits for
// the next presentation.
uint32_t lastShown = 0;  // clock reading at the last presentation, ms
int32_t showAtOnce = 1;  // no presentation since the console was emptied
int32_t framePending = 0;  // a line is drawn but not presented yet

void freeLine(ConsoleLine* line) {
    free(line->text);
    free(line->shown);
    free(line);
}

void removeOldestLine() {
    freeLine(static_cast<ConsoleLine*>(z_list_peek(lines)));
    z_list_removeFirst(lines);
}

// The index of the first line of the last view: 0 up to 18 lines.
int32_t lastViewTop() { return lines->items > CONSOLE_LINES ? lines->items - CONSOLE_LINES : 0; }

// Updates a held scroll key waits before it moves the view again, as in
// the menu widget.
int32_t repeatPause() { return zelSet.fps / 6; }

// An empty console: the view at the top, no bar, the next line shown at once.
void startReport() {
    viewTop = lines->first->next;
    viewIndex = 0;
    scrollBarShown = 0;
    showAtOnce = 1;
    framePending = 0;
}

void present(uint32_t now) {
    z_screen_show();
    lastShown = now;
    showAtOnce = 0;
    framePending = 0;
}

// Presents the drawn console when a frame period has passed since the last
// presentation, else leaves it pending. Across a wrap of the clock the
// unsigned difference is huge, so a wrap counts as a period passed.
void presentWhenDue() {
    const uint32_t now = z_time_getMilis();
    if (showAtOnce || now - lastShown >= z_fps_getFrameMilis())
        present(now);
    else
        framePending = 1;
}

// Of two opposite keys, the one towards the first line: -1, 1 or 0 for
// neither.
int32_t direction(Input* towardsStart, Input* towardsEnd) {
    if (z_input_get(towardsStart)) return -1;
    return z_input_get(towardsEnd) ? 1 : 0;
}

// The menu widget's rule: while the pause runs, a held key counts it down
// and letting go of both ends it; once it is over, a held key moves the
// view and starts it again. Returns 1 when the view moved.
int32_t lineInput(ConsoleScroll* scroll, const ConsoleKeys* keys) {
    const int32_t way = direction(keys->up, keys->down);
    if (scroll->pause != 0) {
        scroll->pause = way != 0 ? scroll->pause - 1 : 0;
        return 0;
    }
    if (way == 0) return 0;
    scroll->pause = repeatPause();
    return gui_scrollConsole(way);
}

// A page at the press, both ends once held for a second; a move past either
// end stops there (gui_scrollConsole holds the view in the report).
int32_t pageInput(ConsoleScroll* scroll, const ConsoleKeys* keys) {
    const int32_t way = direction(keys->pageUp, keys->pageDown);
    if (way == 0) {
        scroll->pageHeld = 0;
        return 0;
    }
    scroll->pageHeld++;
    if (scroll->pageHeld == 1) return gui_scrollConsole(way * CONSOLE_LINES);
    if (scroll->pageHeld >= zelSet.fps) return gui_scrollConsole(way * lines->items);
    return 0;
}

// Start and end act while held: the view is there after the first update.
int32_t endInput(const ConsoleKeys* keys) {
    const int32_t way = direction(keys->start, keys->end);
    return way != 0 ? gui_scrollConsole(way * lines->items) : 0;
}

}  // namespace

void console_make(int32_t width, void (*draw)()) {
    lineWidth = width;
    drawScreen = draw;
    lines = z_list_set();
    startReport();
}

ConsoleView console_view() { return {viewTop, viewIndex, lastViewTop(), scrollBarShown}; }

void gui_resetConsole() {
    while (lines->items > 0) removeOldestLine();
    startReport();
}

void gui_freeConsole() {
    gui_resetConsole();
    z_list_free(lines);
    lines = nullptr;
    viewTop = nullptr;
}

// The tasks run without a frame loop, so the lines pace the presentations.
void gui_consoleLine(int32_t font, const char* text) {
    // Flushed at once: a pipe sees every line as it comes, even when the
    // program is stopped right after.
    fputs(text, stdout);
    fputc('\n', stdout);
    fflush(stdout);
    ConsoleLine* line = static_cast<ConsoleLine*>(z_mem_alloc(sizeof(ConsoleLine)));
    line->font = font;
    line->text = z_str_dup(text);
    char* drawable = shown_text(text);
    line->shown = shown_fit(font, drawable, lineWidth);
    free(drawable);
    const int32_t followsEnd = viewIndex == lastViewTop();
    ListNode* node = z_list_addLast(lines, line);
    if (lines->items == 1) {
        viewTop = node;
    } else if (followsEnd && viewIndex < lastViewTop()) {
        viewTop = viewTop->next;
        viewIndex++;
    }
    drawScreen();
    presentWhenDue();
}

int32_t gui_consoleFits(int32_t font, const char* text) {
    char* drawable = shown_text(text);
    const int32_t fits = z_font_width(font, drawable) <= lineWidth;
    free(drawable);
    return fits;
}

void gui_consoleSlowStep() {
    if (framePending) presentWhenDue();
}

void gui_showPendingConsole() {
    if (framePending) present(z_time_getMilis());
}

int32_t gui_scrollConsole(int32_t delta) {
    scrollBarShown = 1;
    int32_t target = viewIndex + delta;
    if (target > lastViewTop()) target = lastViewTop();
    if (target < 0) target = 0;
    if (target == viewIndex) return 0;
    for (; viewIndex < target; viewIndex++) viewTop = viewTop->next;
    for (; viewIndex > target; viewIndex--) viewTop = viewTop->prev;
    return 1;
}

int32_t gui_consoleViewTop() { return viewIndex; }

ConsoleScroll gui_makeScroll() { return ConsoleScroll{repeatPause(), 1}; }

int32_t gui_scrollInput(ConsoleScroll* scroll, const ConsoleKeys* keys) {
    const int32_t barWasShown = scrollBarShown;
    const int32_t moved = lineInput(scroll, keys) | pageInput(scroll, keys) | endInput(keys);
    return moved || (!barWasShown && scrollBarShown && lines->items > CONSOLE_LINES);
}

// A key already held when the wait begins counts only once it has been
// released and pressed again, as in z_input_waitFor; a quit leaves at once,
// whatever keys the same poll brought.
int32_t gui_waitScrolling(Input* proceed, Input* other, const ConsoleKeys* keys) {
    z_input_unpress(proceed);
    if (other != nullptr) z_input_unpress(other);
    ConsoleScroll scroll = gui_makeScroll();
    for (;;) {
        z_fps_start();
        if (z_input_quitRequested()) return 0;
        if (gui_scrollInput(&scroll, keys)) drawScreen();
        z_fps_end();
        if (z_input_getUnpress(proceed)) return 1;
        if (other != nullptr && z_input_getUnpress(other)) return 2;
    }
}
