// Program entry and lifecycle: runs the stand-in application and the real
// program as child processes and compares what they write on standard output;
// and, in this process, starts and stops a prefix of the modules directly.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include "support/scratch_dir.h"
#include "zel.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct ChildRun {
    std::string out;
    std::string err;  // what the child wrote on standard error
    int exitCode;  // -1 when the child did not exit normally or timed out
};

// Reads the child's standard output until it closes; a child that takes
// longer than the limit is killed and reported as failed. With `quitAfter`
// set, the child is sent SIGTERM (which SDL turns into a quit event) once it
// has run that long and then every half second, as a user closing the
// window would: the first ends the program, whatever screen it shows then.
std::string drain(int fd, pid_t pid, bool* timedOut, std::chrono::milliseconds quitAfter) {
    std::string out;
    auto start = std::chrono::steady_clock::now();
    auto deadline = start + std::chrono::seconds(60);
    auto nextQuit = start + quitAfter;
    char buffer[4096];
    for (;;) {
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            kill(pid, SIGKILL);
            *timedOut = true;
            return out;
        }
        auto until = deadline;
        if (quitAfter.count() > 0) {
            if (now >= nextQuit) {
                kill(pid, SIGTERM);
                nextQuit = now + std::chrono::milliseconds(500);
            }
            until = std::min(deadline, nextQuit);
        }
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(std::max<int64_t>(wait.count(), 1))) == 0) continue;
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) return out;
        out.append(buffer, static_cast<size_t>(n));
    }
}

// The name part of a "NAME=value" entry (all of an entry without "=").
std::string envName(const std::string& entry) { return entry.substr(0, entry.find('=')); }

// The current environment changed by `extraEnv`: "NAME=value" replaces any
// NAME already there, a bare "NAME" removes it.
std::vector<std::string> changedEnvironment(const std::vector<std::string>& extraEnv) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; e++) {
        const std::string name = envName(*e);
        const bool changed =
            std::any_of(extraEnv.begin(), extraEnv.end(),
                        [&name](const std::string& x) { return envName(x) == name; });
        if (!changed) env.push_back(*e);
    }
    for (const std::string& e : extraEnv) {
        if (e.find('=') != std::string::npos) env.push_back(e);
    }
    return env;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts `argv` in `dir` with the current environment changed by `extraEnv`
// (see changedEnvironment); its standard error goes to a file in `dir`.
ChildRun runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                    const char* dir,
                    std::chrono::milliseconds quitAfter = std::chrono::milliseconds(0)) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envText = changedEnvironment(extraEnv);
    std::vector<char*> env;
    for (std::string& e : envText) env.push_back(e.data());
    env.push_back(nullptr);
    const std::string errPath = std::string(dir) + "/child.stderr";

    int pipeFds[2];
    EXPECT_EQ(pipe(pipeFds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    posix_spawn_file_actions_addchdir_np(&actions, dir);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    ChildRun run{"", "", -1};
    if (spawned != 0) {
        close(pipeFds[0]);
        ADD_FAILURE() << "cannot start " << argv[0];
        return run;
    }
    bool timedOut = false;
    run.out = drain(pipeFds[0], pid, &timedOut, quitAfter);
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!timedOut && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    run.err = fileText(errPath);
    EXPECT_FALSE(timedOut) << argv[0] << " did not finish";
    return run;
}

std::string logLine(const std::string& text) { return "zel: " + text + "\n"; }

std::string opening(const std::string& title) {
    return logLine("Opening " + title + " 0 by Unknown, compiled ?");
}

using Modules = std::vector<std::string>;

// The expected order, written out here as a check of the run module's own.
const Modules kStartOrder = {"conf",  "sdl",   "hw",   "time", "screen", "blit", "fps",
                             "input", "sound", "math", "fix",  "font",   "mem"};
const Modules kStopOrder = {"mem", "sound", "input", "font", "screen", "blit", "time", "hw", "sdl"};

std::string startLines(const Modules& modules) {
    std::string out;
    for (const std::string& m : modules) out += logLine("Setting " + m) + logLine(m + " set");
    return out;
}

std::string stopLines(const Modules& modules) {
    std::string out;
    for (const std::string& m : modules) out += logLine("Freeing " + m) + logLine(m + " freed");
    return out;
}

std::string startUp() { return startLines(kStartOrder) + logLine("Opening Main()"); }

std::string shutDown(const std::string& title) {
    return logLine("Main() closed") + stopLines(kStopOrder) +
           logLine("Closing " + title + " - see you next time.");
}

const std::string menuCall = logLine("Calling gp2xmenu");
const std::string hundredChars = [] {
    std::string s;
    for (int i = 0; i < 10; i++) s += "0123456789";
    return s;
}();

class Lifecycle : public ScratchDirTest {
protected:
    Lifecycle() : ScratchDirTest("zel_lifecycle") {}

    ChildRun runApp(const std::vector<std::string>& env, std::vector<std::string> args = {}) {
        args.insert(args.begin(), LIFECYCLE_BIN);
        return runProgram(args, env, dir.c_str());
    }
};

struct LifecycleCase {
    const char* name;
    std::vector<std::string> env;
    std::string expected;  // standard output
    int exitCode = 0;
    std::string error = "";  // pattern of all of standard error
};

// The modules a start without a video mode gets through, and its one line on
// standard error.
const Modules kBeforeScreen = {"conf", "sdl", "hw", "time"};
const Modules kStopBeforeScreen = {"time", "hw", "sdl"};
const std::string kNoVideoMode = "zel Error: no video mode 320x240x16: .+\n";
const std::vector<std::string> kBogusVideo = {"ZEL_window=yes", "ZEL_width=320", "ZEL_height=240",
                                              "SDL_VIDEODRIVER=bogus"};

// The screen is the first module to fail; what started before it is
// stopped again, its "Freeing" lines included.
std::string failedStart() {
    return startLines(kBeforeScreen) + logLine("Setting screen") + stopLines(kStopBeforeScreen);
}

std::vector<std::string> withEnv(std::vector<std::string> env, const std::string& more) {
    env.push_back(more);
    return env;
}

// Without /usr/gp2x on this machine the hand-off fails after its log line
// and main returns 0 (1 after a failed start).
TEST_F(Lifecycle, LogLinesFollowTheSettingsOfEachPath) {
    const std::string normal = opening("Untitled") + startUp() + shutDown("Untitled");
    const std::string title63 = hundredChars.substr(0, 63);
    const std::string failed = opening("Untitled") + failedStart();
    const std::vector<LifecycleCase> cases = {
        {"normal run", {}, normal + menuCall},
        {"gp2xMenu off", {"ZEL_gp2xMenu=no"}, normal},
        {"quiet on", {"ZEL_quiet=yes"}, ""},
        {"quiet on, gp2xMenu off", {"ZEL_quiet=yes", "ZEL_gp2xMenu=no"}, ""},
        {"long title",
         {"ZEL_title=" + hundredChars},
         opening(title63) + startUp() + shutDown(title63) + menuCall},
        {"state turns quiet on",
         {"LIFECYCLE_STATE_QUIET=yes"},
         opening("Untitled") + startUp() + "state runs\n"},
        {"state turns quiet off",
         {"ZEL_quiet=yes", "LIFECYCLE_STATE_QUIET=no"},
         "state runs\n" + shutDown("Untitled") + menuCall},
        {"no video mode", kBogusVideo, failed + menuCall, 1, kNoVideoMode},
        {"no video mode, gp2xMenu off", withEnv(kBogusVideo, "ZEL_gp2xMenu=no"), failed, 1,
         kNoVideoMode},
        // the error line is not a log line: quiet does not hold it back
        {"no video mode, quiet on", withEnv(kBogusVideo, "ZEL_quiet=yes"), "", 1, kNoVideoMode},
    };
    for (const LifecycleCase& c : cases) {
        SCOPED_TRACE(c.name);
        ChildRun run = runApp(c.env);
        EXPECT_EQ(run.out, c.expected);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_TRUE(std::regex_match(run.err, std::regex(c.error))) << run.err;
    }
}

TEST_F(Lifecycle, CommandLineReachesTheApplicationUnchanged) {
    ChildRun run = runApp({"LIFECYCLE_ARGS=1", "ZEL_quiet=yes"}, {"one", "", "two words"});
    EXPECT_EQ(run.out, std::string("args 4\n[") + LIFECYCLE_BIN + "]\n[one]\n[]\n[two words]\n");
    EXPECT_EQ(run.exitCode, 0);
}

// The firmware menu is stood in for by the stand-in itself, laid into
// /usr/gp2x through an overlay in a private mount namespace, so nothing
// changes outside this one run. The script leaves a mark once the overlay
// is mounted: only a run without it (no namespace, or no overlay mount
// allowed) is skipped; whatever the stand-in does after the mount counts.
TEST_F(Lifecycle, HandOffExecsTheFirmwareMenuInItsFolder) {
    const std::string mounted = dir + "/mounted";
    std::string script = "set -e; mkdir -p '" + dir + "/upper/gp2x' '" + dir + "/work'; ln -s '" +
                         LIFECYCLE_BIN + "' '" + dir + "/upper/gp2x/gp2xmenu'; " +
                         "mount -t overlay overlay -o lowerdir=/usr,upperdir='" + dir +
                         "/upper',workdir='" + dir + "/work' /usr 2>/dev/null || exit 77; " +
                         ": > '" + mounted + "'; exec '" + LIFECYCLE_BIN + "'";
    // The menu gets the environment the program was started with: the video
    // driver the PC's SDL start-up names when none is given is gone again.
    const std::string menuReport = "gp2xmenu started: argc 1, cwd /usr/gp2x, mark kept, ";
    const std::vector<LifecycleCase> cases = {
        {"quiet off",
         {"SDL_VIDEODRIVER"},
         opening("Untitled") + startUp() + shutDown("Untitled") + menuCall + menuReport +
             "SDL_VIDEODRIVER (none)\n"},
        {"quiet on", {"ZEL_quiet=yes", "SDL_VIDEODRIVER"}, menuReport + "SDL_VIDEODRIVER (none)\n"},
        {"a driver given",
         {"ZEL_quiet=yes", "SDL_VIDEODRIVER=dummy"},
         menuReport + "SDL_VIDEODRIVER dummy\n"},
    };
    for (const LifecycleCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> env = c.env;
        env.push_back("LIFECYCLE_MARK=kept");
        ChildRun run = runProgram({"unshare", "-m", "sh", "-c", script}, env, dir.c_str());
        if (access(mounted.c_str(), F_OK) != 0)
            GTEST_SKIP() << "no private overlay mount here (exit " << run.exitCode
                         << "): " << run.err;
        EXPECT_EQ(run.out, c.expected);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::system(("rm -rf '" + dir + "/upper' '" + dir + "/work' '" + mounted + "'").c_str());
    }
}

// The tool itself: its settings give the 49 lines of a normal run. It waits
// in its task menu after the splash, so the run is ended by a quit event.
// Console echo lines (without the prefix) are left out of the comparison.
TEST_F(Lifecycle, KestromPrintsTheFortyNineLinesOfANormalRun) {
    ChildRun run = runProgram({KESTROM_BIN}, {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"},
                              dir.c_str(), std::chrono::seconds(2));
    std::vector<std::string> lines;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("zel: ", 0) == 0) lines.push_back(line + "\n");
    }
    ASSERT_EQ(lines.size(), 49u) << run.out;
    EXPECT_TRUE(
        std::regex_match(lines[0], std::regex("zel: Opening Kestrom 1\\.1 by Odrin, compiled "
                                              "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}\n")))
        << lines[0];
    std::string rest;
    for (size_t i = 1; i < lines.size(); i++) rest += lines[i];
    EXPECT_EQ(rest, startUp() + shutDown("Kestrom") + menuCall);
    EXPECT_EQ(run.exitCode, 0);
}

// The tool without a video mode: one line on standard error says why, the
// modules started before the screen are stopped, and the exit status is 1.
TEST_F(Lifecycle, KestromWithoutAVideoModeSaysWhyAndExitsOne) {
    const struct {
        const char* name;
        std::vector<std::string> env;
    } cases[] = {
        {"no such video driver", {"SDL_VIDEODRIVER=bogus"}},
        // the X11 driver alone, and no display to open
        {"X11 without a display", {"SDL_VIDEODRIVER=x11", "DISPLAY"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChildRun run = runProgram({KESTROM_BIN}, c.env, dir.c_str());
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_TRUE(std::regex_match(run.err, std::regex(kNoVideoMode))) << run.err;
        const size_t afterOpening = run.out.find('\n') + 1;
        EXPECT_EQ(run.out.rfind("zel: Opening Kestrom ", 0), 0u) << run.out;
        EXPECT_EQ(run.out.substr(afterOpening), failedStart() + menuCall);
    }
}

// A PC with no display and no driver named: the program asks for its
// window, finds no display and says so, never trying the frame-buffer
// console or a terminal. It runs with an empty /dev of its own (but for
// /dev/null), so that even a program that did try would touch no device.
TEST_F(Lifecycle, KestromWithNoDisplayAtAllSaysWhyAndExitsOne) {
    const std::string script =
        "mount -t tmpfs none /dev && mknod -m 666 /dev/null c 1 3 || exit 77; exec \"$0\"";
    ChildRun run = runProgram({"unshare", "-m", "sh", "-c", script, KESTROM_BIN},
                              {"SDL_VIDEODRIVER", "DISPLAY", "TERM"}, dir.c_str());
    if (run.exitCode == 77) GTEST_SKIP() << "no private mounts here";
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(std::regex_match(run.err, std::regex(kNoVideoMode))) << run.err;
}

// ----- starting and stopping in this process ------------------------------

// Standard output of one call, the log lines it wrote.
template <class Call>
std::string logOf(Call call) {
    fflush(stdout);
    testing::internal::CaptureStdout();
    call();
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

// No window and no sound: every module starts on the dummy drivers.
class AppRun : public ::testing::Test {
protected:
    void SetUp() override { zel_defaults(); }
    void TearDown() override {
        zelSet.quiet = 1;
        z_app_stop();
    }
};

struct RunCase {
    const char* name;
    std::vector<const char*> lastModules;  // z_app_start is called with each in turn
    Modules started;  // in start order
    Modules stopped;  // in stop order
};

// A stop reaches exactly what the starts before it started; conf, fps, math
// and fix have nothing to stop. A later start carries on where the one
// before it ended and never starts a module twice.
TEST_F(AppRun, StopFreesExactlyWhatTheStartsStarted) {
    const std::vector<RunCase> cases = {
        {"up to input",
         {"input"},
         {"conf", "sdl", "hw", "time", "screen", "blit", "fps", "input"},
         {"input", "screen", "blit", "time", "hw", "sdl"}},
        {"everything", {nullptr}, kStartOrder, kStopOrder},
        {"conf alone", {"conf"}, {"conf"}, {}},
        {"up to sdl, then on to screen, then sdl again",
         {"sdl", "screen", "sdl"},
         {"conf", "sdl", "hw", "time", "screen"},
         {"screen", "time", "hw", "sdl"}},
        {"up to mem, then all", {"mem", nullptr}, kStartOrder, kStopOrder},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string started;
        for (const char* last : c.lastModules) {
            started += logOf([last] { EXPECT_EQ(z_app_start(last), 1); });
        }
        EXPECT_EQ(started, startLines(c.started));
        EXPECT_EQ(logOf(z_app_stop), stopLines(c.stopped));
        EXPECT_EQ(logOf(z_app_stop), "") << "a second stop does nothing";
    }
}

TEST_F(AppRun, AnUnknownModuleStartsNothing) {
    for (const char* name : {"", "state", "Screen", "screen "}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(logOf([name] { EXPECT_EQ(z_app_start(name), 0); }), "");
        EXPECT_NE(z_app_getFailure(), nullptr);
        EXPECT_EQ(logOf(z_app_stop), "");
    }
}

// A screen that cannot open its video mode fails its step: no "screen set"
// line, what started before it is stopped, z_app_start returns 0 and says
// why, and nothing is left started (SDL included). A later start that can
// open the screen goes through and clears the cause.
TEST_F(AppRun, AFailedStepStopsWhatStartedAndSaysWhy) {
    const char* driver = getenv("SDL_VIDEODRIVER");  // dummy, by the headless rig
    const std::string saved = driver != nullptr ? driver : "dummy";
    setenv("SDL_VIDEODRIVER", "bogus", 1);
    zelSet.window = 1;
    zelSet.width = 320;
    zelSet.height = 240;
    std::string log = logOf([] { EXPECT_EQ(z_app_start(nullptr), 0); });
    EXPECT_EQ(log, startLines({"conf", "sdl", "hw", "time"}) + logLine("Setting screen") +
                       stopLines({"time", "hw", "sdl"}));
    ASSERT_NE(z_app_getFailure(), nullptr);
    EXPECT_TRUE(std::regex_match(z_app_getFailure(), std::regex("no video mode 320x240x16: .+")))
        << z_app_getFailure();
    EXPECT_EQ(z_screen, nullptr);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
    EXPECT_EQ(logOf(z_app_stop), "") << "nothing is left to stop";

    setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
    EXPECT_EQ(z_app_start("screen"), 1);
    EXPECT_EQ(z_app_getFailure(), nullptr);
    EXPECT_NE(z_screen, nullptr);
}

// ----- the start report --------------------------------------------------

// One call of the start report: its cause, and whether SDL was still
// running then (what the modules found is still there to report). Each
// call also leaves a line among the log lines.
struct ReportCall {
    std::string failure;  // "(none)" for null
    bool sdlRunning;
    bool operator==(const ReportCall&) const = default;
};
std::vector<ReportCall> reports;

void recordReport(const char* failure) {
    reports.push_back({failure ? failure : "(none)", SDL_WasInit(SDL_INIT_JOYSTICK) != 0});
    printf("report (%s)\n", reports.back().failure.c_str());
}

class StartReport : public AppRun {
protected:
    void SetUp() override {
        AppRun::SetUp();
        reports.clear();
        z_app_setReporter(recordReport);
    }
    void TearDown() override {
        AppRun::TearDown();
        z_app_setReporter(nullptr);
    }
};

// Written once, by the call that starts the last module, after its line,
// and never for a prefix of the modules.
TEST_F(StartReport, FollowsTheStartOfTheLastModuleOnce) {
    const struct {
        const char* name;
        std::vector<const char*> lastModules;
        size_t reports;
    } cases[] = {
        {"a prefix", {"input"}, 0},
        {"everything", {nullptr}, 1},
        {"a prefix, then the rest", {"font", nullptr}, 1},
        {"up to mem by name, then all again", {"mem", nullptr, "mem"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        std::string log;
        for (const char* last : c.lastModules)
            log += logOf([last] { EXPECT_EQ(z_app_start(last), 1); });
        EXPECT_EQ(reports, std::vector<ReportCall>(c.reports, ReportCall{"(none)", true}));
        if (c.reports > 0) {
            EXPECT_EQ(log, startLines(kStartOrder) + "report ((none))\n");
        }
        logOf(z_app_stop);
    }
}

// A failed step reports its cause before anything is stopped, in a prefix
// too.
TEST_F(StartReport, TellsAFailedStepsCauseBeforeTheStop) {
    const char* driver = getenv("SDL_VIDEODRIVER");
    const std::string saved = driver != nullptr ? driver : "dummy";
    setenv("SDL_VIDEODRIVER", "bogus", 1);
    zelSet.window = 1;
    zelSet.width = 320;
    zelSet.height = 240;
    const std::string log = logOf([] { EXPECT_EQ(z_app_start("input"), 0); });
    setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].failure, z_app_getFailure());
    EXPECT_EQ(log, startLines({"conf", "sdl", "hw", "time"}) + logLine("Setting screen") +
                       "report (" + z_app_getFailure() + ")\n" + stopLines({"time", "hw", "sdl"}));
}

// The report's name from the title: lower case, no folders in it.
TEST_F(AppRun, LogNameIsTheTitleInLowerCase) {
    const struct {
        const char* title;
        const char* name;
    } cases[] = {
        {"Kestrom", "kestrom.log"},
        {"My Tool 2", "my tool 2.log"},
        {"a/b\\C", "a_b\\c.log"},
        {"", "zel.log"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOP",
         "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijk.log"},
    };
    for (const auto& c : cases) {
        zel_set("title", c.title);
        EXPECT_STREQ(z_app_logName(), c.name) << c.title;
    }
}

TEST_F(AppRun, QuietStartsAndStopsWithoutALine) {
    zelSet.quiet = 1;
    EXPECT_EQ(logOf([] { EXPECT_EQ(z_app_start(nullptr), 1); }), "");
    EXPECT_EQ(logOf(z_app_stop), "");
}

}  // namespace
