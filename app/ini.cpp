// The three task screens: each runs its task with the console as the task's
// report (every line echoed at once and drawn in the font of its kind, the
// screen presented at most once a frame period and before each slow step
// once one is due), adds the hint line, shows the finished screen, waits for
// MENU (the line, page, start and end keys travel the whole report
// meanwhile) and returns to the task menu, or, after a quit request, lets
// the program end. Owns the chosen location.
#include "ini.h"

#include <cstdlib>

#include "assets.h"
#include "gui.h"
#include "safety.h"
#include "states.h"
#include "tasks.h"
#include "zel_pack_state.h"
#include "zel_pack_str.h"

const Location* startPath = &locations[LOCATION_GAME];

namespace {

// The console font of each kind of line, in LineKind's order.
constexpr int32_t kFontOfKind[] = {FONT_GREEN, FONT_WHITE, FONT_RED, FONT_CAPS_ORANGE, FONT_ORANGE};

// A failure's cause follows its line where both fit the console's width;
// a line that would not fit with it is shown as it is.
void consoleLine(void*, LineKind kind, const char* text, const char* cause) {
    const int32_t font = fonts[kFontOfKind[static_cast<int32_t>(kind)]];
    char* full = cause != nullptr ? z_str_merge(3, text, ": ", cause) : nullptr;
    gui_consoleLine(font, full != nullptr && gui_consoleFits(font, full) ? full : text);
    free(full);
}

void consoleSlowStep(void*) { gui_consoleSlowStep(); }

// The card's sync may take seconds: what the task reported so far shows
// meanwhile.
void consoleCardWait(void*) { gui_showPendingConsole(); }

constexpr Report kConsole = {consoleLine, nullptr, consoleSlowStep, consoleCardWait};

// The task screen around one task: the working title and an empty console
// while it runs, then the finished screen, travelled by the scroll keys,
// until MENU. A quit during the task (its event waits in the queue) or on the
// finished screen ends the wait, and the null state it requested stands.
template <class Task>
void runTask(Task task) {
    gui_setCurrentTask("Working, do not turn off...");
    gui_resetConsole();
    task(&kConsole);
    gui_consoleLine(fonts[FONT_BLUE], "Press MENU to continue");
    gui_showPendingConsole();
    gui_setCurrentTask("Finished");
    gui_draw(nullptr);
    const ConsoleKeys keys = {controls[CONTROL_UP],      controls[CONTROL_DOWN],
                              controls[CONTROL_PAGE_UP], controls[CONTROL_PAGE_DOWN],
                              controls[CONTROL_START],   controls[CONTROL_END]};
    if (gui_waitScrolling(controls[CONTROL_MENU], &keys)) z_state_go(front);
}

}  // namespace

void iniWork() {
    runTask([](const Report* report) { task_make(startPath, ini_dryRun(), report); });
}

void iniIcons() {
    runTask([](const Report* report) { task_icons(ini_dryRun(), report); });
}

void iniDelete() {
    runTask([](const Report* report) { task_delete(ini_dryRun(), report); });
}
