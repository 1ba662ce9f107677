// Stand-in application for the lifecycle tests: its hooks follow environment
// variables, so one program covers every start-up and shut-down path.
//   ZEL_quiet, ZEL_gp2xMenu, ZEL_title, ZEL_window, ZEL_width, ZEL_height:
//     passed to zel_set under that key.
//   LIFECYCLE_ARGS: Main prints the command line it finds in z_args.
//   LIFECYCLE_STATE_QUIET: Main requests a state that prints one line, sets
//     quiet to this value and requests no further state.
// Started as "gp2xmenu" (argument zero), it reports how it was started (its
// arguments, folder and the environment a test looks at) and exits, so a
// test can stand it in for the firmware menu.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zel.h"

namespace {

constexpr const char* passedKeys[] = {"quiet", "gp2xMenu", "title", "window", "width", "height"};

void applyEnvironmentSettings() {
    for (const char* key : passedKeys) {
        char name[32];
        snprintf(name, sizeof name, "ZEL_%s", key);
        const char* value = getenv(name);
        if (value != nullptr) zel_set(key, value);
    }
}

void reportAsFirmwareMenu() {
    char cwd[4096];
    const char* mark = getenv("LIFECYCLE_MARK");
    const char* driver = getenv("SDL_VIDEODRIVER");
    printf("gp2xmenu started: argc %d, cwd %s, mark %s, SDL_VIDEODRIVER %s\n",
           static_cast<int>(z_argsNum), getcwd(cwd, sizeof cwd) != nullptr ? cwd : "?",
           mark != nullptr ? mark : "(none)", driver != nullptr ? driver : "(none)");
    exit(0);
}

void printArgs() {
    printf("args %d\n", static_cast<int>(z_argsNum));
    for (int32_t i = 0; i < z_argsNum; i++) printf("[%s]\n", z_args[i]);
}

void quietState() {
    printf("state runs\n");
    zel_set("quiet", getenv("LIFECYCLE_STATE_QUIET"));
    z_state_go(nullptr);
}

}  // namespace

void zel() {
    if (strcmp(z_args[0], "gp2xmenu") == 0) reportAsFirmwareMenu();
    applyEnvironmentSettings();
}

void Main() {
    if (getenv("LIFECYCLE_ARGS") != nullptr) printArgs();
    if (getenv("LIFECYCLE_STATE_QUIET") != nullptr) z_state_go(quietState);
}
