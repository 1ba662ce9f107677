// The no-buttons state: in place of the task menu when no button can be
// pressed (no joystick with buttons, no GPIO device, no event device with
// keys of the Wiz's buttons), it says so on the console screen and names the start
// report that tells what was looked for, then after five seconds goes on to
// unload, which ends the run and hands the device back to the firmware
// menu instead of waiting forever for a press. Owns nothing.
#include <cstdio>

#include "assets.h"
#include "gui.h"
#include "states.h"
#include "zel.h"

namespace {

constexpr uint32_t kShowMilis = 5000;

}  // namespace

// The time shown is summed frame by frame, so a wrap of the clock's count
// (every 2^32 us) only leaves one frame uncounted.
void noButtons() {
    gui_setCurrentTask("No buttons found");
    gui_resetConsole();
    char line[120];
    gui_consoleLine(FONT_RED, "No buttons found");
    snprintf(line, sizeof line, "Details: %s in the program's folder", z_app_logName());
    gui_consoleLine(FONT_WHITE, line);
    snprintf(line, sizeof line, "Back to the menu in %u seconds",
             static_cast<unsigned>(kShowMilis / 1000));
    gui_consoleLine(FONT_GREY, line);
    gui_showPendingConsole();
    uint32_t last = z_time_getMilis();
    uint32_t shown = 0;
    while (z_state_unchanged && shown < kShowMilis) {
        z_fps_start();
        gui_draw(nullptr);
        z_fps_end();
        const uint32_t now = z_time_getMilis();
        if (now >= last) shown += now - last;
        last = now;
    }
    if (z_state_unchanged) z_state_go(unload);
}
