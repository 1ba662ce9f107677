// Scale benchmark of the tasks that change the card, in a real window and on
// SDL's dummy video driver side by side: each task runs with the safety
// switch off on generated cards of 5,000 and 20,000 programs and as many INI
// files, through the task screen, with the console drawn and presented as
// on the device (the fonts and bars of the real artwork, built by the tool's
// own `load` state). It prints each task's total time and time per program
// in both modes at both sizes, the ratio window / dummy (what presenting
// frames to a real display costs); on the dummy driver the same run without
// its undo journal and the journal's cost (with / without), and the undo of
// the journaled run with its cost against the run (undo / run); the growth
// from 5,000 to 20,000 programs (four times the work: 4.0 when the time per
// program stays the same); and beside them the time `find` takes to list
// the same tree.
//
// SDL 1.2 picks its video driver once per process, so each mode runs in a
// worker process of its own (this program again, with --worker): the
// window's under a private Xvfb that this program starts, the dummy one
// without a display. The parent hands both the same runs in turn, so that
// the file system's state drifts alike for both; each run makes a fresh card
// of the same generated files. A task's time runs from the start of its
// state to the first presentation of its finished screen: the wait for MENU
// after it is left out. The cards, the captured runs and the MENU press come
// from the tests' task rig.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ini.h"
#include "journal.h"
#include "safety.h"
#include "states.h"
#include "support/screen_rig.h"
#include "support/task_rig.h"

namespace {

using screenrig::pressMenuWhenFinished;
using taskrig::Card;
using Clock = std::chrono::steady_clock;

constexpr int32_t kSizes[2] = {5000, 20000};
// Each task first runs once, untimed, on a small card, so that the first
// timed run does not also pay for cold caches; then each size is timed
// three times on fresh cards and the median counts, since the file system's
// own work varies from run to run.
constexpr int32_t kWarmUp = 1000;
constexpr int32_t kRuns = 3;

// The tasks timed, by their words in the task table; each run of one is
// then taken back by the undo task, which is timed too.
constexpr const char* kTaskWords[] = {"make", "icons", "delete"};
constexpr int32_t kTaskCount = 3;

// How a worker runs a task: with its journal, then taken back by undo (both
// timed); or without a journal.
constexpr int32_t kJournaled = 0;
constexpr int32_t kUnjournaled = 1;

// The two modes, in the order of the table's columns.
constexpr int32_t kModes = 2;
constexpr const char* kModeNames[kModes] = {"window", "dummy"};
constexpr const char* kModeDrivers[kModes] = {"x11", "dummy"};

// ---- The worker: one video driver, the tasks run on request -----------------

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

double secondsBetween(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double>(end - start).count();
}

Clock::time_point finishedAt;

// At every presentation: notes when the finished screen first shows, then
// presses MENU there as a user would.
void noteFinishedScreen(void* item) {
    if (!screenrig::menuPressed && currentTask != nullptr && strcmp(currentTask, "Finished") == 0)
        finishedAt = Clock::now();
    pressMenuWhenFinished(item);
}

// Runs the task screen once on the card; its seconds, 0 when its closing
// count is not the one the card was made for.
double timeScreen(const Task* task, int32_t n, int32_t count) {
    chosenTask = task;
    const Clock::time_point start = Clock::now();
    const std::string echo = screenrig::runCaptured(iniWork);
    const double seconds = secondsBetween(start, finishedAt);
    char summary[64];
    snprintf(summary, sizeof summary, task->summary, count);
    const bool counted = echo.find(std::string("\n") + summary + "\n") != std::string::npos;
    if (!counted)
        fprintf(stderr, "bench: %s on %d programs did not end with \"%s\"\n", task->label, n,
                summary);
    return counted ? seconds : 0;
}

// Runs the task once on a fresh card, with its journal or without; a
// journaled run is then taken back by undo, whose seconds go to `undo`.
double timeTask(const Task* task, int32_t n, int32_t how, double* undo) {
    Card card;
    fillCard(card, n);
    // The card as a user's is: on the disk already. Otherwise the sync that
    // a real run ends with would also write out the card just made.
    sync();
    dryRun = 0;
    startPath = &locations[LOCATION_GAME];
    journal_setEnabled(how == kJournaled);
    const double seconds = timeScreen(task, n, n / 2);
    journal_setEnabled(1);
    *undo = how == kJournaled && seconds > 0 ? timeScreen(task_named("undo"), n, n / 2) : 0;
    return seconds;
}

// The framework as the tool starts it, with its own settings, but quiet and
// without sound. The splash runs on a clock that makes every frame late, so
// it spends no time pacing; then the tasks run on the real clock, as on the
// device, from a fresh frame schedule.
// 0 when the framework cannot start (no display for the window).
int32_t startTool() {
    zel_defaults();
    zel();
    zel_set("quiet", "yes");
    zel_set("sound", "no");
    rig::FakeClock::install(0, 1000000);
    if (!z_app_start("font")) return 0;
    load();
    z_time_setSource(nullptr);
    z__fps_set();
    z_screen_custom(noteFinishedScreen, nullptr);
    return 1;
}

// Reads "task size how" requests and answers each with the seconds of one
// run and of its undo (0 when it went wrong or was not run), until the
// requests end.
int runWorker(int requestFd, int answerFd) {
    if (!startTool()) {
        fprintf(stderr, "bench: the framework did not start on the %s video driver\n",
                getenv("SDL_VIDEODRIVER"));
        return 1;
    }
    FILE* requests = fdopen(requestFd, "r");
    int task = 0, size = 0, how = 0;
    while (requests != nullptr && fscanf(requests, "%d %d %d", &task, &size, &how) == 3) {
        double undo = 0;
        const double seconds = task >= 0 && task < kTaskCount
                                   ? timeTask(task_named(kTaskWords[task]), size, how, &undo)
                                   : 0;
        dprintf(answerFd, "%.6f %.6f\n", seconds, undo);
    }
    z_screen_custom(nullptr, nullptr);
    z_app_stop();
    return 0;
}

// ---- The parent: a private X server, two workers, the table -------------------

struct XServer {
    pid_t pid = -1;
    std::string display;  // ":N", empty when none could be started
};

// Waits up to 20 s for Xvfb to write its display number on the pipe.
std::string readDisplayNumber(int fd) {
    std::string answer;
    pollfd ready = {fd, POLLIN, 0};
    char chunk[16];
    while (answer.find('\n') == std::string::npos && poll(&ready, 1, 20000) > 0) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got <= 0) break;
        answer.append(chunk, static_cast<size_t>(got));
    }
    return answer.substr(0, answer.find('\n'));
}

void stopProcess(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// Xvfb on a free display number from a high range, as the end-to-end
// drives start theirs; no display when Xvfb is missing or does not start.
XServer startXvfb() {
    constexpr int32_t kFirst = 200, kCount = 800;
    const int32_t start = getpid() % kCount;
    for (int32_t attempt = 0; attempt < 40; attempt++) {
        const int32_t number = kFirst + (start + attempt * 7) % kCount;
        if (access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0) continue;
        int pipeFds[2];
        if (pipe(pipeFds) != 0) break;
        const pid_t pid = fork();
        if (pid == 0) {
            close(pipeFds[0]);
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            const std::string name = ":" + std::to_string(number);
            const std::string fd = std::to_string(pipeFds[1]);
            execlp("Xvfb", "Xvfb", name.c_str(), "-displayfd", fd.c_str(), "-screen", "0",
                   "640x480x24", "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeFds[1]);
        const std::string answer = readDisplayNumber(pipeFds[0]);
        close(pipeFds[0]);
        if (answer == std::to_string(number)) return XServer{pid, ":" + answer};
        stopProcess(pid);
    }
    return XServer{};
}

struct Worker {
    int32_t mode = 0;
    pid_t pid = -1;
    FILE* requests = nullptr;
    FILE* answers = nullptr;
};

// This program again as a worker on the mode's video driver.
Worker startWorker(int32_t mode, const std::string& display) {
    // Every end closes on exec but the worker's own two, so that no worker
    // holds another's requests open.
    int toWorker[2], fromWorker[2];
    if (pipe2(toWorker, O_CLOEXEC) != 0 || pipe2(fromWorker, O_CLOEXEC) != 0) return Worker{};
    fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        fcntl(toWorker[0], F_SETFD, 0);
        fcntl(fromWorker[1], F_SETFD, 0);
        setenv("SDL_VIDEODRIVER", kModeDrivers[mode], 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (display.empty())
            unsetenv("DISPLAY");
        else
            setenv("DISPLAY", display.c_str(), 1);
        const std::string in = std::to_string(toWorker[0]), out = std::to_string(fromWorker[1]);
        execl("/proc/self/exe", "kestrom_bench_tasks", "--worker", in.c_str(), out.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(toWorker[0]);
    close(fromWorker[1]);
    return Worker{mode, pid, fdopen(toWorker[1], "w"), fdopen(fromWorker[0], "r")};
}

// One run of the task by the worker: its seconds and its undo's, 0 when
// it went wrong.
struct Timing {
    double run = 0;
    double undo = 0;
};

Timing ask(Worker& worker, int32_t task, int32_t size, int32_t how) {
    if (worker.pid <= 0) return Timing{};
    fprintf(worker.requests, "%d %d %d\n", task, size, how);
    fflush(worker.requests);
    Timing timing;
    if (fscanf(worker.answers, "%lf %lf", &timing.run, &timing.undo) != 2) {
        fprintf(stderr, "bench: the %s worker stopped\n", kModeNames[worker.mode]);
        worker.pid = -1;
        return Timing{};
    }
    return timing;
}

void stopWorker(Worker& worker) {
    if (worker.requests) fclose(worker.requests);
    if (worker.answers) fclose(worker.answers);
    if (worker.pid > 0) waitpid(worker.pid, nullptr, 0);
}

double median(double (&runs)[kRuns]) {
    for (double run : runs)
        if (run == 0) return 0;
    std::sort(runs, runs + kRuns);
    return runs[kRuns / 2];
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
        best = std::min(best, secondsBetween(start, Clock::now()));
    }
    return best;
}

void printSeconds(double seconds, int32_t size) {
    if (seconds > 0)
        printf(" %9.3f %8.1f", seconds, seconds * 1e6 / size);
    else
        printf(" %9s %8s", "-", "-");
}

void printRatio(double over, double under) {
    if (over > 0 && under > 0)
        printf(" %12.2f", over / under);
    else
        printf(" %12s", "-");
}

// The columns of a row, the medians of the runs: the journaled run in each
// mode, the dummy driver's run without a journal, and the undo of its
// journaled run.
struct Row {
    double journaled[kModes];
    double unjournaled;
    double undo;
};

// One row: the name (or blank), the size, both modes, window / dummy, then
// without a journal, with / without, the undo and undo / run.
void printRow(const char* name, int32_t size, const Row& row) {
    printf("%-24s %8d", name, size);
    for (double s : row.journaled) printSeconds(s, size);
    printRatio(row.journaled[0], row.journaled[1]);
    printSeconds(row.unjournaled, size);
    printRatio(row.journaled[1], row.unjournaled);
    printSeconds(row.undo, size);
    printRatio(row.undo, row.journaled[1]);
    printf("\n");
}

// The growth row: each mode's 20,000-program total over its 5,000 one.
void printGrowth(const Row (&rows)[2]) {
    printf("%-24s %8s", "  20,000 over 5,000", "");
    for (int32_t m = 0; m < kModes; m++) {
        if (rows[0].journaled[m] > 0 && rows[1].journaled[m] > 0)
            printf(" %9.2f %8s", rows[1].journaled[m] / rows[0].journaled[m], "");
        else
            printf(" %9s %8s", "-", "");
    }
    printf("\n");
}

int runParent() {
    const XServer x = startXvfb();
    Worker workers[kModes];
    if (x.display.empty())
        fprintf(stderr, "bench: no private Xvfb could be started; the window column stays empty\n");
    else
        workers[0] = startWorker(0, x.display);
    workers[1] = startWorker(1, "");
    printf("%-24s %8s %9s %8s %9s %8s %12s %9s %8s %12s %9s %8s %12s\n", "task (safety switch off)",
           "programs", "window s", "us/prog", "dummy s", "us/prog", "window/dummy", "no jrnl s",
           "us/prog", "with/without", "undo s", "us/prog", "undo/run");
    fflush(stdout);
    int status = 0;
    for (int32_t t = 0; t < kTaskCount; t++) {
        for (Worker& worker : workers) ask(worker, t, kWarmUp, kJournaled);
        Row rows[2];
        for (int32_t s = 0; s < 2; s++) {
            double runs[kModes][kRuns], unjournaled[kRuns], undo[kRuns];
            for (int32_t r = 0; r < kRuns; r++) {
                for (int32_t m = 0; m < kModes; m++) {
                    const Timing timing = ask(workers[m], t, kSizes[s], kJournaled);
                    runs[m][r] = timing.run;
                    if (m == 1) undo[r] = timing.undo;
                }
                unjournaled[r] = ask(workers[1], t, kSizes[s], kUnjournaled).run;
            }
            Row& row = rows[s];
            for (int32_t m = 0; m < kModes; m++) row.journaled[m] = median(runs[m]);
            row.unjournaled = median(unjournaled);
            row.undo = median(undo);
            if (row.journaled[1] == 0 || row.unjournaled == 0 || row.undo == 0 ||
                (!x.display.empty() && row.journaled[0] == 0))
                status = 1;
            printRow(s == 0 ? task_named(kTaskWords[t])->label : "", kSizes[s], row);
            fflush(stdout);
        }
        printGrowth(rows);
        fflush(stdout);
    }
    for (Worker& worker : workers) stopWorker(worker);
    stopProcess(x.pid);
    for (int32_t s = 0; s < 2; s++) {
        printf("%-24s %8d %9s %8s", s == 0 ? "find, the same tree" : "", kSizes[s], "", "");
        printSeconds(timeFind(kSizes[s]), kSizes[s]);
        printf("\n");
    }
    printf(
        "(window: a real window under a private Xvfb; dummy: SDL's dummy video driver, with\n"
        " the undo journal as the program keeps it, and beside it without; undo: taking back\n"
        " the dummy driver's journaled run. The goals: window/dummy at most 1.3, 20,000 over\n"
        " 5,000 at most 4.4, with/without at most 1.3, undo/run at most 1.0)\n");
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && strcmp(argv[1], "--worker") == 0)
        return runWorker(atoi(argv[2]), atoi(argv[3]));
    return runParent();
}
