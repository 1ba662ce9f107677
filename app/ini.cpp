// The task screen: it runs the chosen task with the console as the task's
// report (every line echoed at once and drawn in the font of its kind, the
// screen presented at most once a frame period and before each slow step
// once one is due), adds the hint lines, shows the finished screen, waits
// for MENU (the line, page, start and end keys travel the whole report
// meanwhile) and returns to the task menu, or, after a quit request, lets
// the program end. After a dry run that found something to change, B on
// the finished screen carries out the plan it showed, exactly those
// changes, each checked again first, as a real run with its journal; the
// safety switch stays as it is, and the safety bar says the changes shown
// were made. A dry run's title warns of nothing and its finished screen
// says that nothing was changed. A real run and B hold the card, so that no
// other run or undo works on it meanwhile. Owns the chosen task and
// location.
#include "ini.h"

#include <cstdio>
#include <cstdlib>

#include "assets.h"
#include "gui.h"
#include "safety.h"
#include "states.h"
#include "tasks.h"
#include "zel_pack_state.h"
#include "zel_pack_str.h"

const Task* chosenTask = &TASKS[0];
const Location* startPath = &locations[LOCATION_GAME];

namespace {

// The console font of each kind of line, in LineKind's order.
constexpr int32_t kFontOfKind[] = {FONT_GREEN,       FONT_WHITE,  FONT_RED,
                                   FONT_CAPS_ORANGE, FONT_ORANGE, FONT_GREY};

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

// How a run on the screen goes: its title while it works, and the line its
// finished screen says before the hints (null: none).
struct RunLook {
    const char* working;
    const char* finished;
};

// A real run: the card must not lose power while it is written.
constexpr RunLook kRealRun = {"Working, do not turn off...", nullptr};
// A dry run reads only: nothing warns about turning the device off, and
// its finished screen says plainly that the card is as it was.
constexpr RunLook kDryRun = {"Dry run, writing nothing...", "A dry run: nothing was changed"};
// A task that only reads the card.
constexpr RunLook kReading = {"Reading the card...", nullptr};

const RunLook& lookOf(const Task* task, int32_t dry) {
    if (!task->changesCard) return kReading;
    return dry ? kDryRun : kRealRun;
}

// The working title and an empty console for a run; `changesMade` for the
// changes a dry run offered, made with B.
void startRun(const RunLook& look, int32_t changesMade) {
    gui_setCurrentTask(look.working);
    gui_setChangesMade(changesMade);
    gui_resetConsole();
}

// The finished screen: the run's closing line, the hint lines, then the
// wait. Returns how it ended: 0 a quit, 1 MENU, 2 B (offered only with
// `offerChanges`).
int32_t finish(const RunLook& look, int32_t offerChanges) {
    if (look.finished != nullptr) gui_consoleLine(fonts[FONT_WHITE], look.finished);
    if (offerChanges) {
        char key[16];
        control_keyName(controls[CONTROL_B]->label != nullptr ? controls[CONTROL_B]->label : "B",
                        key, sizeof key);
        char line[64];
        snprintf(line, sizeof line, "Press %s to make these changes", key);
        gui_consoleLine(fonts[FONT_BLUE], line);
    }
    gui_consoleLine(fonts[FONT_BLUE], "Press MENU to continue");
    gui_showPendingConsole();
    gui_setCurrentTask("Finished");
    gui_draw(nullptr);
    const ConsoleKeys keys = {controls[CONTROL_UP],      controls[CONTROL_DOWN],
                              controls[CONTROL_PAGE_UP], controls[CONTROL_PAGE_DOWN],
                              controls[CONTROL_START],   controls[CONTROL_END]};
    return gui_waitScrolling(controls[CONTROL_MENU], offerChanges ? controls[CONTROL_B] : nullptr,
                             &keys);
}

}  // namespace

// A quit during the task (its event waits in the queue) or on a finished
// screen ends the wait, and the null state it requested stands.
// A real run, and B's changes, hold the card (task_begin): while another
// run or undo (kestrom-cli's, say) works on it, the screen shows the line
// that says so and changes nothing.
void iniWork() {
    const int32_t dry = ini_dryRun();
    const RunLook& look = lookOf(chosenTask, dry);
    startRun(look, 0);
    CardHold hold;
    int32_t busy = 0, count = 0;
    Plan* plan = nullptr;
    if (task_begin(chosenTask, &kConsole, dry, &hold, &busy)) {
        plan = chosenTask->plan(chosenTask, startPath, &kConsole);
        count = dry ? plan_show(plan, &kConsole) : plan_carryOut(plan, &kConsole);
        task_end(&hold);
    }
    int32_t ended = finish(look, dry && count > 0);
    if (ended == 2) {
        startRun(kRealRun, 0);
        if (task_begin(chosenTask, &kConsole, 0, &hold, &busy)) {
            // Only a card that was held gets the changes: only then does the
            // bar say they were made.
            gui_setChangesMade(1);
            plan_carryOut(plan, &kConsole);
            task_end(&hold);
        }
        ended = finish(kRealRun, 0);
    }
    gui_setChangesMade(0);
    if (plan != nullptr) plan_free(plan);
    if (ended != 0) z_state_go(front);
}
