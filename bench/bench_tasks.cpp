// Scale benchmark of the three tasks: each runs with the safety switch off
// on generated cards of 5,000 and 20,000 programs and as many INI files,
// with the console drawn and presented line by line as on the device (SDL's
// dummy video driver, the fonts and bars of the real artwork, built by the
// tool's own `load` state). It prints each task's total time and time per
// program at both sizes, the ratio of the totals (four times the work: 4.0
// when the time per program stays the same), and beside them the time
// `find` takes to list the same tree. The cards, the captured runs and the
// MENU press at the finished screen come from the tests' task rig.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ini.h"
#include "safety.h"
#include "states.h"
#include "support/screen_rig.h"
#include "support/task_rig.h"

namespace {

using screenrig::pressMenuWhenFinished;
using taskrig::Card;
using Clock = std::chrono::steady_clock;

constexpr int32_t SIZES[2] = {5000, 20000};
// Each task first runs once, untimed, on a small card, so that the first
// timed run does not also pay for cold caches; then each size is timed
// three times on fresh cards and the median counts, since the file system's
// own work varies from run to run.
constexpr int32_t WARM_UP = 1000;
constexpr int32_t RUNS = 3;

struct Task {
    const char* name;
    State run;
    const char* summary;  // the closing count line, for the card's half
};

constexpr Task TASKS[3] = {
    {"Make INI files", iniWork, "Wrote %d INI files"},
    {"Find missing icons", iniIcons, "Found %d icons"},
    {"Delete unused INI files", iniDelete, "Deleted %d useless INI files"},
};

// A card of n programs, each in a folder of its own beside its image as
// games usually come, and n INI files in the game folder: the first half of
// the programs have one without an icon line (so they are known to the make
// task and lack an icon), the other n / 2 INI files name programs that are
// gone. So each task acts on half the INI files or programs: the make task
// writes n / 2 files, the icon task updates n / 2, the delete task deletes
// n / 2, each with a console line.
void fillCard(const Card& card, int32_t n) {
    for (int32_t i = 0; i < n; i++) {
        const std::string name = "g" + std::to_string(i);
        card.gameFile(name + "/" + name + ".gpe", "program");
        card.gameFile(name + "/" + name + ".png", "image");
        if (i < n / 2)
            card.gameFile(name + ".ini", "[info]\nname=\"" + name + "\"\npath=\"/" + name + "/" +
                                             name + ".gpe\"\n");
        else
            card.gameFile("old" + std::to_string(i) + ".ini",
                          "[info]\npath=\"/gone" + std::to_string(i) + "/x.gpe\"\n");
    }
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs the task once on a fresh card; 0 when its closing count is not the
// one the card was made for.
double timeTask(const Task& task, int32_t n) {
    Card card;
    fillCard(card, n);
    dryRun = 0;
    startPath = &locations[LOCATION_GAME];
    const Clock::time_point start = Clock::now();
    const std::string echo = screenrig::runCaptured(task.run);
    const double seconds = secondsSince(start);
    char summary[64];
    snprintf(summary, sizeof summary, task.summary, n / 2);
    const bool counted = echo.find(std::string("\n") + summary + "\n") != std::string::npos;
    if (!counted)
        fprintf(stderr, "bench: %s on %d programs did not end with \"%s\"\n", task.name, n,
                summary);
    return counted ? seconds : 0;
}

// The median of RUNS timed runs; 0 when any run went wrong.
double medianTime(const Task& task, int32_t n) {
    double runs[RUNS];
    for (double& run : runs) {
        run = timeTask(task, n);
        if (run == 0) return 0;
    }
    std::sort(runs, runs + RUNS);
    return runs[RUNS / 2];
}

// The best of three listings of the card's game folder tree by find.
double timeFind(int32_t n) {
    Card card;
    fillCard(card, n);
    const std::string command = "find '" + card.game("") + "' > /dev/null";
    double best = 1e9;
    for (int32_t k = 0; k < 3; k++) {
        const Clock::time_point start = Clock::now();
        if (std::system(command.c_str()) != 0) return 0;
        best = std::min(best, secondsSince(start));
    }
    return best;
}

void printRow(const char* name, const double (&seconds)[2]) {
    printf("%-26s", name);
    for (int32_t s = 0; s < 2; s++)
        printf(" %10.3f %10.1f", seconds[s], seconds[s] * 1e6 / SIZES[s]);
    if (seconds[0] > 0 && seconds[1] > 0)
        printf(" %8.2f\n", seconds[1] / seconds[0]);
    else
        printf(" %8s\n", "-");
}

// The framework as the tool starts it, with its own settings, but quiet,
// without sound and on a clock that makes every frame late, so neither the
// splash nor the wait for MENU spends time pacing; then the `load` state
// builds the controls, the nine fonts, the bars and the console.
void startTool() {
    zel_defaults();
    zel();
    zel_set("quiet", "yes");
    zel_set("sound", "no");
    rig::FakeClock::install(0, 1000000);
    z_app_start("font");
    load();
    z_screen_custom(pressMenuWhenFinished, nullptr);
}

}  // namespace

int main() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    startTool();
    printf("%-26s %10s %10s %10s %10s %8s\n", "task (safety switch off)", "5,000: s", "us/prog",
           "20,000: s", "us/prog", "ratio");
    int status = 0;
    for (const Task& task : TASKS) {
        timeTask(task, WARM_UP);
        double seconds[2];
        for (int32_t s = 0; s < 2; s++) seconds[s] = medianTime(task, SIZES[s]);
        if (seconds[0] == 0 || seconds[1] == 0) status = 1;
        printRow(task.name, seconds);
    }
    const double find[2] = {timeFind(SIZES[0]), timeFind(SIZES[1])};
    printRow("find, the same tree", find);
    printf("(ratio: the 20,000-program total over the 5,000 one; the goal is at most 4.4)\n");
    return status;
}
