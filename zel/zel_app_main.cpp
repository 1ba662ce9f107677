// The framework's program entry: keeps the command line, fills the settings,
// starts every module in its fixed order, runs the application's states,
// stops the modules again and finally hands the device back to the firmware
// menu. Each step is announced through the progress log.
#include <unistd.h>

#include <cstdio>

#include "zel.h"

namespace {

using Hook = void (*)();

struct Step {
    const char* before;
    Hook hook;
    const char* after;
};

constexpr Step z__startSteps[] = {
    {"Setting conf", z__conf_set, "conf set"},
    {"Setting sdl", z__sdl_set, "sdl set"},
    {"Setting hw", z__hw_set, "hw set"},
    {"Setting time", z__time_set, "time set"},
    {"Setting screen", z__screen_set, "screen set"},
    {"Setting blit", z__blit_set, "blit set"},
    {"Setting fps", z__fps_set, "fps set"},
    {"Setting input", z__input_set, "input set"},
    {"Setting sound", z__sound_set, "sound set"},
    {"Setting math", z__math_set, "math set"},
    {"Setting fix", z__fix_set, "fix set"},
    {"Setting font", z__font_set, "font set"},
    {"Setting mem", z__mem_set, "mem set"},
};

// Not the reverse of the start order: conf, fps, math and fix keep nothing.
constexpr Step z__stopSteps[] = {
    {"Freeing mem", z__mem_free, "mem freed"},
    {"Freeing sound", z__sound_free, "sound freed"},
    {"Freeing input", z__input_free, "input freed"},
    {"Freeing font", z__font_free, "font freed"},
    {"Freeing screen", z__screen_free, "screen freed"},
    {"Freeing blit", z__blit_free, "blit freed"},
    {"Freeing time", z__time_free, "time freed"},
    {"Freeing hw", z__hw_free, "hw freed"},
    {"Freeing sdl", z__sdl_free, "sdl freed"},
};

template <size_t N>
void z__runSteps(const Step (&steps)[N]) {
    for (const Step& step : steps) {
        z__log(step.before);
        step.hook();
        z__log(step.after);
    }
}

// Settings texts hold at most 63 characters each, so four of them and the
// fixed words fit this buffer whole.
constexpr size_t z__lineMax = 512;

void z__logOpening() {
    char line[z__lineMax];
    snprintf(line, sizeof line, "Opening %s %s by %s, compiled %s", zelSet.title, zelSet.version,
             zelSet.author, zelSet.compiled);
    z__log(line);
}

void z__logClosing() {
    char line[z__lineMax];
    snprintf(line, sizeof line, "Closing %s - see you next time.", zelSet.title);
    z__log(line);
}

// Replaces the process with the firmware menu; returns only on failure.
// Standard output is flushed first because exec discards its buffer.
void z__callFirmwareMenu() {
    z__log("Calling gp2xmenu");
    fflush(stdout);
    if (chdir("/usr/gp2x") != 0) return;
    execl("gp2xmenu", "gp2xmenu", static_cast<char*>(nullptr));
}

}  // namespace

int main(int argc, char** argv) {
    z_argsNum = argc;
    z_args = argv;
    zel_defaults();
    zel();
    z__logOpening();
    z__runSteps(z__startSteps);

    z__log("Opening Main()");
    Main();
    z__state_run();
    z__log("Main() closed");

    z__runSteps(z__stopSteps);
    z__logClosing();
    if (zelSet.gp2xMenu) z__callFirmwareMenu();
    return 0;
}
