// The program's command line and card folders, checked before anything
// starts: a folder given by KESTROM_ROOT, --sd or --nand that does not exist
// or is not a folder, an option without its folder and an unknown argument
// are refused with a message naming them, the usage, exit status 2, and no
// framework line (nothing started, nothing touched); --help (with the keys)
// and --version answer and exit 0 before anything starts.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "support/scratch_dir.h"

namespace {

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class CommandLine : public ScratchDirTest {
protected:
    CommandLine() : ScratchDirTest("kestrom_command_line") {}

    // Runs the program in the scratch folder with the environment and
    // arguments given as shell words.
    Outcome run(const std::string& environment, const std::string& arguments) {
        const std::string command = "cd '" + dir + "' && env -u KESTROM_ROOT " + environment +
                                    " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '" KESTROM_BIN
                                    "' " +
                                    arguments + " >out.txt 2>err.txt";
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(dir + "/out.txt"),
                slurp(dir + "/err.txt")};
    }
};

TEST_F(CommandLine, RefusesWhatCannotBeUsedBeforeStarting) {
    std::ofstream(dir + "/file") << "not a folder";
    struct Refusal {
        const char* environment;
        const char* arguments;
        const char* message;
    };
    const Refusal refusals[] = {
        {"KESTROM_ROOT=missing", "", "kestrom: KESTROM_ROOT missing does not exist"},
        {"KESTROM_ROOT=file", "", "kestrom: KESTROM_ROOT file is not a folder"},
        {"", "--sd missing", "kestrom: --sd missing does not exist"},
        {"", "--nand=file", "kestrom: --nand file is not a folder"},
        {"", "--sd . --nand", "kestrom: --nand needs a folder"},
        {"", "--sdcard .", "kestrom: unknown argument --sdcard"},
        {"", "make", "kestrom: unknown argument make"},
    };
    for (const Refusal& r : refusals) {
        const Outcome outcome = run(r.environment, r.arguments);
        SCOPED_TRACE(std::string(r.environment) + " kestrom " + r.arguments);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "") << "nothing started";
        EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n')), r.message);
        EXPECT_NE(outcome.err.find("usage: kestrom [--sd DIR] [--nand DIR]"), std::string::npos);
    }
}

// The keys' part of the help: each of the device's buttons with the PC key
// that stands for it (the controls' bindings), paging included.
constexpr const char* kKeys =
    "  MENU    Enter     leave the program from a menu; continue after a task\n"
    "  UP      Up        move the selection, or a report, up a line (held: repeats)\n"
    "  DOWN    Down      move the selection, or a report, down a line (held: repeats)\n"
    "  B       z         choose the selected item\n"
    "  X       x         back from the location menu to the task menu\n"
    "  SELECT  c         flip the safety switch (in either menu)\n"
    "  L       PageUp    a report's page up; held for a second: its start\n"
    "  R       PageDown  a report's page down; held for a second: its end\n"
    "  (none)  Home      a report's start\n"
    "  (none)  End       a report's end\n";

TEST_F(CommandLine, HelpPrintsTheUsageTheOptionsAndTheKeys) {
    for (const char* option : {"--help", "-h", "--sd missing --help"}) {
        SCOPED_TRACE(option);
        const Outcome outcome = run("", option);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(
            outcome.out.rfind("usage: kestrom [--sd DIR] [--nand DIR] | --help | --version\n", 0),
            0u)
            << outcome.out;
        for (const char* line : {"  --sd DIR", "  --nand DIR", "  -h, --help", "  --version"})
            EXPECT_NE(outcome.out.find(std::string("\n") + line + " "), std::string::npos) << line;
        EXPECT_NE(outcome.out.find(kKeys), std::string::npos) << outcome.out;
        EXPECT_EQ(outcome.out.find("zel:"), std::string::npos) << "nothing started";
        EXPECT_EQ(outcome.err, "");
    }
}

// As kestrom-cli --version: the program's name and the version the header
// shows, and nothing started.
TEST_F(CommandLine, VersionPrintsTheNameAndVersion) {
    for (const char* option : {"--version", "--sd missing --version"}) {
        SCOPED_TRACE(option);
        const Outcome outcome = run("", option);
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.out, "kestrom 1.1\n");
        EXPECT_EQ(outcome.err, "");
    }
}

}  // namespace
