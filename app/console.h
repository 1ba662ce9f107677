// The task console: it keeps a task's whole report (each line echoed to
// standard output), shows 18 lines of it (the last ones while the task
// runs, presented at most once a frame period) and is travelled a line, a
// page or to either end once the task has finished. It draws through the
// layout (gui.h), which gives it the width lines are cut to and the call
// that draws the console screen.
#pragma once
#include <cstdint>

#include "zel_pack_input.h"
#include "zel_pack_list.h"

// One console line: the font id it is drawn in, its own copy of the text,
// and the text as drawn (shown.h: letters the fonts lack replaced, cut in
// its middle to the console's width).
struct ConsoleLine {
    int32_t font;
    char* text;
    char* shown;
};

// The keys that travel the console on the finished screen, each a control
// (an unbound one never acts). Of two opposite keys held at once, the one
// towards the first line wins.
struct ConsoleKeys {
    Input* up;  // a line towards the first line
    Input* down;  // a line towards the last
    Input* pageUp;  // a page (the view's 18 lines) towards the first line
    Input* pageDown;  // a page towards the last
    Input* start;  // to the first line
    Input* end;  // to the last view
};

// Held-key scrolling of the console. The line keys are paced like the menu
// widget's selection: a press moves the view a line at once; held, it moves
// again every fps / 6 + 1 updates. A page key's press moves a page at once;
// held for a second (fps updates, the press's included), the view goes on to
// the report's start or end, and stays there while the key is held.
struct ConsoleScroll {
    int32_t pause;  // updates left before a held line key may move the view again
    int32_t pageHeld;  // updates a page key has been held; 0 while none is
};

// The console lines shown at once, the view.
constexpr int32_t CONSOLE_LINES = 18;

// The console's lines (ConsoleLine), oldest first: every line since the
// console was last emptied.
extern List* lines;

// Removes and frees every line of the console (each task, first); the view
// goes back to the top and the scroll bar away, and the next line presents
// at once.
void gui_resetConsole();
// Removes every line and releases the console (unload).
void gui_freeConsole();
// Echoes the text to standard output at once, appends it to the console in
// the given font id (a view on the last lines moves on with it) and draws
// the console screen; presents it when a frame period (1000 / fps ms) has
// passed since the console's last presentation, or for the first line
// since the console was emptied, and otherwise leaves it pending for the
// next line or slow step.
void gui_consoleLine(int32_t font, const char* text);
// 1 when the text, drawn in the font id, fits the console's width
// uncut.
int32_t gui_consoleFits(int32_t font, const char* text);
// Before a step that may take long: presents the pending console screen
// when a frame period has passed since the last presentation.
void gui_consoleSlowStep();
// Presents the pending console screen now, if there is one.
void gui_showPendingConsole();
// Moves the view by delta lines (negative: towards the first line), held
// between the first line and the last 18; from then on the scroll bar shows
// when there are more than 18 lines. Returns 1 when the view moved.
int32_t gui_scrollConsole(int32_t delta);
// The index of the first line the view shows (0 for the oldest).
int32_t gui_consoleViewTop();
// A scroll state for a new screen: a key still held from the screen before
// waits like a repeat, as in a new menu (a page key: it pages no more, but
// held on it still reaches the start or end).
ConsoleScroll gui_makeScroll();
// One scroll update, once per frame after the input poll. Returns 1 when
// the screen must be drawn again (a key moved the view or brought up the
// scroll bar).
int32_t gui_scrollInput(ConsoleScroll* scroll, const ConsoleKeys* keys);
// The finished screen's wait: runs frames until `proceed` is pressed anew
// (returns 1), or `other` when given (returns 2), or a quit is requested
// (returns 0), as z_input_waitFor does, meanwhile travelling the console
// with the keys and drawing it again when they act.
int32_t gui_waitScrolling(Input* proceed, Input* other, const ConsoleKeys* keys);

// What the layout draws of the console: the first line shown (the list's
// tail sentinel while it is empty), its index, the index of the last view's
// first line, and whether the scroll bar shows.
struct ConsoleView {
    const ListNode* top;
    int32_t index;
    int32_t lastTop;
    int32_t barShown;
};
// The console's view now.
ConsoleView console_view();
// Creates the empty console whose lines are cut to `width` pixels and whose
// screen `draw` draws (gui_makeConsole).
void console_make(int32_t width, void (*draw)());
