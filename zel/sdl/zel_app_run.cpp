// Start-up and shut-down of the framework's modules: the two step tables
// (start and stop order, which are not each other's reverse), the count of
// modules started so far, the platform's start report once a start is
// complete or has failed (its cause is zel_app_failure's), the report's
// file name, and the firmware menu hand-off. The modules are always started as a
// prefix of the start order, so that count says which ones a stop must
// reach; a module whose hook fails is not counted, as its hook released
// what it had taken.
#include "zel_app_run.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "zel_app_settings.h"
#include "zel_pack_blit.h"
#include "zel_pack_conf.h"
#include "zel_pack_fix.h"
#include "zel_pack_font.h"
#include "zel_pack_fps.h"
#include "zel_pack_hw.h"
#include "zel_pack_input.h"
#include "zel_pack_math.h"
#include "zel_pack_mem.h"
#include "zel_pack_screen_sdl.h"
#include "zel_pack_sdl.h"
#include "zel_pack_sound.h"
#include "zel_pack_time.h"
#include "zel_platform.h"
#include "zel_target.h"

namespace {

using Hook = void (*)();

struct Step {
    const char* module;  // the module's name in the log lines
    Hook hook;
};

constexpr Step kStartSteps[] = {
    {"conf", z__conf_set},     {"sdl", z__sdl_set},   {"hw", z__hw_set},   {"time", z__time_set},
    {"screen", z__screen_set}, {"blit", z__blit_set}, {"fps", z__fps_set}, {"input", z__input_set},
    {"sound", z__sound_set},   {"math", z__math_set}, {"fix", z__fix_set}, {"font", z__font_set},
    {"mem", z__mem_set},
};
constexpr int32_t kModuleCount = sizeof kStartSteps / sizeof kStartSteps[0];

// Not the reverse of the start order: conf, fps, math and fix keep nothing.
constexpr Step kStopSteps[] = {
    {"mem", z__mem_free},   {"sound", z__sound_free},   {"input", z__input_free},
    {"font", z__font_free}, {"screen", z__screen_free}, {"blit", z__blit_free},
    {"time", z__time_free}, {"hw", z__hw_free},         {"sdl", z__sdl_free},
};

// The first `started` entries of kStartSteps are running.
int32_t started = 0;

StartReporter reporter = z__platform_reportStart;

// The module's place in the start order, or -1 for a name not in it.
int32_t startIndexOf(const char* module) {
    for (int32_t i = 0; i < kModuleCount; i++) {
        if (strcmp(kStartSteps[i].module, module) == 0) return i;
    }
    return -1;
}

// Module names are a few letters, so every line fits.
void logStep(const char* before, const char* module, const char* after) {
    char line[48];
    snprintf(line, sizeof line, "%s%s%s", before, module, after);
    z__log(line);
}

// Runs one start hook between its two log lines. Returns 1 when the module
// started; 0, without the second line, when the hook called
// z_app_failStart.
int32_t startModule(const Step& step) {
    logStep("Setting ", step.module, "");
    step.hook();
    if (z_app_getFailure() != nullptr) return 0;
    logStep("", step.module, " set");
    return 1;
}

void stopModule(const Step& step) {
    logStep("Freeing ", step.module, "");
    step.hook();
    logStep("", step.module, " freed");
}

}  // namespace

// The report is written before a failed start stops anything, so it still
// sees what the modules before the failing one found.
int32_t z_app_start(const char* lastModule) {
    z__app_clearFailure();
    const int32_t last = lastModule == nullptr ? kModuleCount - 1 : startIndexOf(lastModule);
    if (last < 0) {
        char cause[256];
        snprintf(cause, sizeof cause, "no module named \"%s\"", lastModule);
        z_app_failStart(cause);
        return 0;
    }
    const int32_t before = started;
    for (; started <= last; started++) {
        if (!startModule(kStartSteps[started])) {
            reporter(z_app_getFailure());
            z_app_stop();
            return 0;
        }
    }
    if (before < kModuleCount && started == kModuleCount) reporter(nullptr);
    return 1;
}

void z_app_setReporter(StartReporter replacement) {
    reporter = replacement != nullptr ? replacement : z__platform_reportStart;
}

void z_app_stop() {
    for (const Step& step : kStopSteps) {
        if (startIndexOf(step.module) < started) stopModule(step);
    }
    started = 0;
}

// A title is a name, not a path: its slashes would name folders.
const char* z_app_logName() {
    static char name[sizeof zelSet.title + sizeof ".log"];
    size_t at = 0;
    for (const char* from = zelSet.title; *from != '\0'; from++) {
        const unsigned char ch = static_cast<unsigned char>(*from);
        name[at++] = ch == '/' ? '_' : static_cast<char>(tolower(ch));
    }
    snprintf(name + at, sizeof name - at, "%s.log", at == 0 ? "zel" : "");
    return name;
}

// Standard output is flushed first because exec discards its buffer. The
// menu starts with the environment and signals the program was given.
void z_app_handOff() {
    const FirmwareMenu& menu = z__target_firmwareMenu;
    logStep("Calling ", menu.program, "");
    fflush(stdout);
    z__platform_restoreStart();
    if (chdir(menu.folder) != 0) return;
    execl(menu.program, menu.program, static_cast<char*>(nullptr));
}
