// The framework's program entry: keeps the command line, fills the settings,
// starts every module in its fixed order, runs the application's states,
// stops the modules again and finally hands the device back to the firmware
// menu. Each step is announced through the progress log; the start and stop
// steps and the hand-off belong to the run module (zel_app_run).
//
// A start that fails (a module that cannot run, such as a screen without a
// video mode) has already stopped what it started; main then writes one
// line, "zel Error: " and the cause, on standard error whatever quiet says,
// hands the device back to the firmware menu as at the end of a run (the
// device has nothing else to show), and returns 1 when that hand-off does
// not take place. Every other run returns 0.
#include <cstdio>

#include "zel.h"

namespace {

// Settings texts hold at most 63 characters each, so four of them and the
// fixed words fit this buffer whole.
constexpr size_t kLineMax = 512;

void logOpening() {
    char line[kLineMax];
    snprintf(line, sizeof line, "Opening %s %s by %s, compiled %s", zelSet.title, zelSet.version,
             zelSet.author, zelSet.compiled);
    z__log(line);
}

void logClosing() {
    char line[kLineMax];
    snprintf(line, sizeof line, "Closing %s - see you next time.", zelSet.title);
    z__log(line);
}

}  // namespace

int main(int argc, char** argv) {
    z_argsNum = argc;
    z_args = argv;
    zel_defaults();
    zel();
    logOpening();
    if (!z_app_start(nullptr)) {
        // The log lines so far come first where both streams meet.
        fflush(stdout);
        fprintf(stderr, "zel Error: %s\n", z_app_getFailure());
        if (zelSet.gp2xMenu) z_app_handOff();
        return 1;
    }

    z__log("Opening Main()");
    Main();
    z__state_run();
    z__log("Main() closed");

    z_app_stop();
    logClosing();
    if (zelSet.gp2xMenu) z_app_handOff();
    return 0;
}
