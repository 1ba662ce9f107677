// Shared rig for the tests and benchmarks that run the tool's task screens
// as real states: MENU pressed for the user once a task shows its finished
// screen, a state run with standard output captured, and the font table's
// index of a font id.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "assets.h"
#include "devices_rig.h"
#include "gui.h"
#include "zel.h"

namespace screenrig {

inline int32_t menuPressed = 0;

// Presses MENU once a task shows its finished screen, as a user would.
inline void pressMenuWhenFinished(void*) {
    if (menuPressed || currentTask == nullptr || strcmp(currentTask, "Finished") != 0) return;
    rig::pushJoy(8, 1);
    menuPressed = 1;
}

// Runs a state with standard output captured; returns the echo.
inline std::string runCaptured(State state) {
    FILE* file = tmpfile();
    fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    dup2(fileno(file), STDOUT_FILENO);
    menuPressed = 0;
    z_state_go(nullptr);
    state();
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    rig::pushJoy(8, 0);
    std::string echo;
    rewind(file);
    for (int ch; (ch = fgetc(file)) != EOF;) echo += static_cast<char>(ch);
    fclose(file);
    return echo;
}

inline int32_t fontIndex(int32_t font) {
    for (int32_t i = 0; i < FONT_COUNT; i++)
        if (fonts[i] == font) return i;
    return -1;
}

}  // namespace screenrig
