// kestrom-cli run as a user runs it, on a sample card: each task and
// location, dry and with --write, the card folders given by options or by
// KESTROM_ROOT, and every way a command line can be refused. Each case
// checks the exit status, both output streams and the card afterwards
// (byte for byte, and for a run that must change nothing, every entry's
// time as well).
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/cli_run.h"
#include "support/task_rig.h"

namespace {

using clirun::CliRun;
using clirun::runCli;
using taskrig::iniBytes;
using taskrig::listEcho;
using taskrig::makeEcho;

using Files = std::vector<std::pair<std::string, std::string>>;

const std::string kGame = "mnt/sd/game/";
// The failure line of a program whose name holds a double quote, with its
// cause as kestrom-cli prints it.
const std::string kCannotHoldQuote =
    "Can't write /mnt/sd/game/q\"t.ini: the name cannot stand in an INI file";

// The usage every refusal ends with, written out here as a check.
const std::string kUsage =
    "usage: kestrom-cli [--sd DIR] [--nand DIR] [--write] make [game|sd|nand]\n"
    "       kestrom-cli [--sd DIR] [--nand DIR] [--write] icons\n"
    "       kestrom-cli [--sd DIR] [--nand DIR] [--write] delete\n"
    "       kestrom-cli [--sd DIR] [--nand DIR] [--write] undo\n"
    "       kestrom-cli -h | --help | --version\n";

// What standard error says after a dry run that found something to do.
const std::string kDryRunNote =
    "kestrom-cli: a dry run: nothing was changed; run it again with --write to make these "
    "changes\n";

// The sample card: a loose program without an INI file, a program in a
// folder of its own with its INI file (no icon line) and its image, a stale
// INI file, an INI file for a program in the internal memory (no icon
// line), a program elsewhere on the card and one more in the internal
// memory.
const Files kSample = {
    {kGame + "a.gpe", "program"},
    {kGame + "c/c.gpe", "program"},
    {kGame + "c/c.png", "image"},
    {kGame + "c.ini", "[info]\npath=\"c/c.gpe\"\n"},
    {kGame + "gone.ini", "path=\"/gone.gpe\"\n"},
    {kGame + "n.ini", "path=\"/../../nand/n.gpe\"\n"},
    {"mnt/sd/apps/d.gpe", "program"},
    {"mnt/nand/n.gpe", "program"},
    {"mnt/nand/n.png", "image"},
    {"mnt/nand/e.gpe", "program"},
};

// What KESTROM_ROOT is for a run: unset, the card's root, or a folder that
// does not exist.
enum class Root { kUnset, kCard, kMissing };

struct CliCase {
    const char* name;
    // "{sd}", "{nand}", "{file}" (a file on the card) and "{missing}" (a
    // folder that does not exist) stand for the card's own paths.
    std::vector<std::string> args;
    Root root;
    int32_t status;
    std::string out;  // all of standard output
    // The files that differ afterwards (their bytes, or "(missing)"); none
    // for a run that must leave the card as it was, times included.
    Files changes;
    Files extra = {};  // files laid on the card besides the sample's
};

// The card's own paths for the placeholders of a text.
std::string placed(std::string text, const taskrig::Card& card) {
    const std::pair<const char*, std::string> places[] = {
        {"{sd}", card.at("mnt/sd")},
        {"{nand}", card.at("mnt/nand")},
        {"{file}", card.at(kGame + "a.gpe")},
        {"{missing}", card.at("nowhere")},
        {"{real}", card.real},
    };
    for (const auto& [mark, path] : places)
        for (size_t at; (at = text.find(mark)) != std::string::npos;)
            text.replace(at, strlen(mark), path);
    return text;
}

// Lays the sample card and the extra files; returns the card's snapshot
// (with every entry's time when `times`).
std::map<std::string, std::string> laySample(const taskrig::Card& card, const Files& extra,
                                             bool times) {
    for (const auto& [rel, bytes] : kSample) card.file(rel, bytes);
    for (const auto& [rel, bytes] : extra) card.file(rel, bytes);
    return card.snapshot(times);
}

// Runs the command line on the card, KESTROM_ROOT as the case says.
CliRun runOnCard(const taskrig::Card& card, const std::vector<std::string>& args, Root root) {
    std::vector<std::string> placedArgs;
    for (const std::string& arg : args) placedArgs.push_back(placed(arg, card));
    const std::string folder = root == Root::kCard ? card.base + "/link" : card.at("nowhere");
    return runCli(placedArgs, root == Root::kUnset ? nullptr : folder.c_str());
}

// Each task and location, dry and written, with the lines and the status
// they give and what they leave on the card.
TEST(Cli, EachCommandLineGivesItsStatusLinesAndCard) {
    const std::string wroteA = "Wrote /mnt/sd/game/a.ini";
    const std::string iconC = "Updated c.ini - c/c.png";
    const std::string iconN = "Updated n.ini - /../../nand/n.png";
    const std::vector<CliCase> cases = {
        // Each task and location.
        {"make without a location searches the game folder, dry",
         {"make"},
         Root::kCard,
         0,
         makeEcho(2, {wroteA}, 1),
         {}},
        {"make game, written",
         {"--write", "make", "game"},
         Root::kCard,
         0,
         makeEcho(2, {wroteA}, 1),
         {{kGame + "a.ini", iniBytes("a", "/a.gpe", "/a.png")}}},
        {"make sd, dry",
         {"make", "sd"},
         Root::kCard,
         0,
         makeEcho(2, {wroteA, "Wrote /mnt/sd/game/d.ini"}, 2),
         {}},
        {"make sd on cards given by options, written",
         {"--sd", "{sd}", "--nand", "{nand}", "--write", "make", "sd"},
         Root::kUnset,
         0,
         makeEcho(2, {wroteA, "Wrote /mnt/sd/game/d.ini"}, 2),
         {{kGame + "d.ini", iniBytes("d", "/../apps/d.gpe", "/../apps/d.png")},
          {kGame + "a.ini", iniBytes("a", "/../game/a.gpe", "/../game/a.png")}}},
        {"make nand, dry",
         {"make", "nand"},
         Root::kCard,
         0,
         makeEcho(2, {"Wrote /mnt/sd/game/e.ini"}, 1),
         {}},
        {"make nand, options after the task and in their --opt=DIR form, written",
         {"make", "nand", "--write", "--nand={nand}", "--sd={sd}"},
         Root::kUnset,
         0,
         makeEcho(2, {"Wrote /mnt/sd/game/e.ini"}, 1),
         {{kGame + "e.ini", iniBytes("e", "/../../nand/e.gpe", "/../../nand/e.png")}}},
        {"icons, dry", {"icons"}, Root::kCard, 0, listEcho(3, {iconC, iconN}, "Found 2 icons"), {}},
        {"icons, written",
         {"icons", "--write"},
         Root::kCard,
         0,
         listEcho(3, {iconC, iconN}, "Found 2 icons"),
         {{kGame + "c.ini", "[info]\npath=\"c/c.gpe\"\nicon=\"/c/c.png\"\n"},
          {kGame + "n.ini", "path=\"/../../nand/n.gpe\"\nicon=\"//../../nand/n.png\"\n"}}},
        {"delete, dry",
         {"delete"},
         Root::kCard,
         0,
         listEcho(3, {"Deleted gone.ini"}, "Deleted 1 useless INI files"),
         {}},
        {"delete, written",
         {"--write", "delete"},
         Root::kCard,
         0,
         listEcho(3, {"Deleted gone.ini"}, "Deleted 1 useless INI files"),
         {{kGame + "gone.ini", "(missing)"}}},
        {"--version", {"--version"}, Root::kCard, 0, "Kestrom 1.1\n", {}},
        // Failure lines, and lines that only look like one.
        {"a program whose name has a double quote cannot get an INI file, dry",
         {"make"},
         Root::kCard,
         1,
         makeEcho(2, {wroteA, kCannotHoldQuote}, 1),
         {},
         {{kGame + "q\"t.gpe", "program"}}},
        {"a program whose name has a double quote cannot get an INI file, written",
         {"make", "--write"},
         Root::kCard,
         1,
         makeEcho(2, {wroteA, kCannotHoldQuote}, 1),
         {{kGame + "a.ini", iniBytes("a", "/a.gpe", "/a.png")}},
         {{kGame + "q\"t.gpe", "program"}}},
        {"make nand without the internal memory",
         {"--sd", "{sd}", "make", "nand"},
         Root::kUnset,
         1,
         makeEcho(1, {"Can't search /mnt/nand: --nand not given"}, 0),
         {}},
        {"an INI file kept since its card was not given is no failure",
         {"--sd", "{sd}", "--write", "delete"},
         Root::kUnset,
         0,
         listEcho(3, {"Deleted gone.ini", "Kept n.ini: can't see /mnt/nand/n.gpe"},
                  "Deleted 1 useless INI files"),
         {{kGame + "gone.ini", "(missing)"}}},
        {"an icon skipped since its card was not given is no failure",
         {"--sd", "{sd}", "--write", "icons"},
         Root::kUnset,
         0,
         listEcho(3, {iconC, "Skipped n.ini: can't see /mnt/nand/n.gpe"}, "Found 1 icons"),
         {{kGame + "c.ini", "[info]\npath=\"c/c.gpe\"\nicon=\"/c/c.png\"\n"}}},
    };
    for (const CliCase& c : cases) {
        SCOPED_TRACE(c.name);
        taskrig::Card card;
        const auto before = laySample(card, c.extra, c.changes.empty());
        const CliRun run = runOnCard(card, c.args, c.root);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        // A dry run whose summary counts something says so on standard
        // error: the summary is the last line, its count the second word.
        const bool dry = std::find(c.args.begin(), c.args.end(), "--write") == c.args.end() &&
                         c.out.find("\nDone!\n") != std::string::npos;
        const std::string summary = c.out.substr(c.out.rfind('\n', c.out.size() - 2) + 1);
        const size_t space = summary.find(' ');
        const bool counted = space != std::string::npos && summary[space + 1] != '0' &&
                             isdigit(static_cast<unsigned char>(summary[space + 1]));
        EXPECT_EQ(run.err, dry && counted ? kDryRunNote : "");
        auto want = before;
        for (const auto& [rel, bytes] : c.changes) {
            if (bytes == "(missing)")
                want.erase(rel);
            else
                want[rel] = "file " + bytes;
        }
        EXPECT_EQ(card.snapshot(c.changes.empty()), want) << "the card afterwards";
    }
}

// A command line that cannot be run, or a card folder that cannot be used,
// is refused before anything is read: a message and the usage on standard
// error, nothing on standard output, the card untouched (--write or not).
struct Refusal {
    const char* name;
    std::vector<std::string> args;  // with the placeholders of `placed`
    Root root;
    const char* message;  // the first line of standard error
};

TEST(Cli, RefusedCommandLinesTouchNothing) {
    const std::vector<Refusal> refusals = {
        {"unknown task",
         {"--write", "build"},
         Root::kCard,
         "kestrom-cli: unknown task build (make, icons, delete or undo)"},
        {"unknown location",
         {"--write", "make", "usb"},
         Root::kCard,
         "kestrom-cli: unknown location usb (game, sd or nand)"},
        {"unknown option",
         {"--force", "delete"},
         Root::kCard,
         "kestrom-cli: unknown option --force"},
        {"a location given to icons",
         {"--write", "icons", "sd"},
         Root::kCard,
         "kestrom-cli: icons takes no location: sd"},
        {"a location given to delete",
         {"--write", "delete", "game"},
         Root::kCard,
         "kestrom-cli: delete takes no location: game"},
        {"two locations",
         {"--write", "make", "sd", "nand"},
         Root::kCard,
         "kestrom-cli: one location only: nand"},
        {"no task", {"--write"}, Root::kCard, "kestrom-cli: no task given"},
        {"nothing at all", {}, Root::kCard, "kestrom-cli: no task given"},
        {"--sd without its folder",
         {"--write", "delete", "--sd"},
         Root::kCard,
         "kestrom-cli: --sd needs a folder"},
        {"--nand without its folder",
         {"--write", "make", "nand", "--nand"},
         Root::kCard,
         "kestrom-cli: --nand needs a folder"},
        {"--sd of a file",
         {"--write", "--sd", "{file}", "delete"},
         Root::kUnset,
         "kestrom-cli: --sd {file} is not a folder"},
        {"--nand of a folder that does not exist",
         {"--write", "--sd", "{sd}", "--nand", "{missing}", "make", "nand"},
         Root::kUnset,
         "kestrom-cli: --nand {missing} does not exist"},
        {"KESTROM_ROOT of a folder that does not exist",
         {"--write", "delete"},
         Root::kMissing,
         "kestrom-cli: KESTROM_ROOT {missing} does not exist"},
        {"--sd with an empty folder name, KESTROM_ROOT set",
         {"--write", "--sd=", "delete"},
         Root::kCard,
         "kestrom-cli: --sd names no folder (an empty name)"},
        {"--nand with an empty folder name",
         {"--write", "--nand", "", "make", "nand"},
         Root::kCard,
         "kestrom-cli: --nand names no folder (an empty name)"},
        {"--sd of a folder without a game folder",
         {"--write", "--sd", "{nand}", "delete"},
         Root::kUnset,
         "kestrom-cli: --sd {nand} holds no game folder ({nand}/game): --sd names the card's "
         "root"},
        {"--sd of the game folder itself",
         {"--sd", "{sd}/game", "delete"},
         Root::kUnset,
         "kestrom-cli: --sd {sd}/game holds no game folder ({sd}/game/game): --sd names the "
         "card's root; {sd}/game looks like the game folder itself, so the card's root is likely "
         "{real}/mnt/sd"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        taskrig::Card card;
        const auto before = laySample(card, {}, true);
        const CliRun run = runOnCard(card, r.args, r.root);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, placed(r.message, card) + "\n" + kUsage);
        EXPECT_EQ(card.snapshot(true), before) << "the card afterwards";
    }
}

// --help answers on standard output wherever it stands, before the card
// folders are checked: the usage, each task, each option and the safety
// rule.
TEST(Cli, HelpTellsTheTasksTheOptionsAndThatNothingIsWrittenWithoutWrite) {
    const std::vector<std::vector<std::string>> commandLines = {
        {"--help"},
        {"-h"},
        {"make", "sd", "--help"},
        {"--sd", "/nowhere/at/all", "--help", "--version"},
    };
    const std::vector<std::string> told = {
        "\n  make [game|sd|nand]  ",
        "\n  icons  ",
        "\n  delete  ",
        "\n  undo  ",
        "\n  --write  ",
        "\n  --sd DIR  ",
        "\n  --nand DIR  ",
        "\n  KESTROM_ROOT=DIR ",
        "\n  -h, --help  ",
        "\n  --version  ",
        "without --write",
        "Exit status: 0 ",
    };
    for (const auto& args : commandLines) {
        SCOPED_TRACE(args[0]);
        const CliRun run = runCli(args, nullptr);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out.substr(0, kUsage.size()), kUsage);
        for (const std::string& text : told)
            EXPECT_NE(run.out.find(text), std::string::npos) << "the help lacks " << text;
    }
}

// Each line reaches a pipe as soon as it is printed, not when the program
// ends: strace shows every line written to standard output by a write of
// its own, in order (an emulated program's writes pass through the
// emulator one for one).
TEST(Cli, EachLineReachesAPipeAtOnce) {
    const std::string strace = taskrig::findProgram("strace");
    if (strace.empty()) GTEST_SKIP() << "strace is not installed (Debian: strace)";
    taskrig::Card card;
    card.gameFile("a.gpe", "program");
    card.gameFile("gone.ini", "path=\"gone.gpe\"\n");
    const std::string trace = card.base + "/trace.txt";
    // LeakSanitizer cannot work under a tracer: a sanitized build's leak
    // check is left to the other tests.
    const std::string command =
        "ASAN_OPTIONS=detect_leaks=0 KESTROM_ROOT='" + card.base + "/link' '" + strace +
        "' -f -qq -s 4096 -e trace=write -e signal=none -o '" + trace +
        "' '" KESTROM_CLI_BIN "' --write make >'" + card.base + "/out.txt' 2>/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string out = clirun::slurp(card.base + "/out.txt");
    EXPECT_EQ(out, makeEcho(0, {"Wrote /mnt/sd/game/a.ini"}, 1));
    std::string written;
    const std::string traced = clirun::slurp(trace);
    for (size_t at = traced.find("write(1, \""); at != std::string::npos;
         at = traced.find("write(1, \"", at + 1)) {
        const size_t from = at + 10;
        const std::string shown = traced.substr(from, traced.find("\", ", from) - from);
        // Each write holds one line: its text and the escaped line feed.
        EXPECT_EQ(shown.find("\\n"), shown.size() - 2) << shown;
        written += shown.substr(0, shown.size() - 2) + "\n";
    }
    EXPECT_EQ(written, out);
}

// A failure line gives its cause, the system's error text: on an SD card
// mounted read-only (in a mount namespace of the run's own) not even the
// undo journal can be kept, and its line says why; the INI file then not
// written gives its own cause too.
TEST(Cli, AFailureLineGivesItsCause) {
    taskrig::Card card;
    laySample(card, {}, false);
    const std::string sd = card.at("mnt/sd");
    const std::string out = card.base + "/out.txt";
    const std::string command = "unshare -m sh -c \"mount --make-rprivate / && mount --bind '" +
                                sd + "' '" + sd + "' && mount -o remount,bind,ro '" + sd +
                                "' || exit 77; exec '" KESTROM_CLI_BIN "' --sd '" + sd +
                                "' --write make\" >'" + out + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private read-only mounts here";
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(
        clirun::slurp(out),
        makeEcho(1,
                 {"Can't keep the undo journal in /mnt/sd/kestrom-undo: Read-only file system",
                  "Can't write /mnt/sd/game/a.ini: Read-only file system"},
                 0));
}

// Lines that cannot all be written (a full disk behind a redirection) make
// the run a failure, said on standard error.
TEST(Cli, LinesThatCannotBeWrittenAreAFailure) {
    taskrig::Card card;
    card.gameFile("a.gpe", "program");
    const std::string command = "KESTROM_ROOT='" + card.base +
                                "/link' '" KESTROM_CLI_BIN "' make >/dev/full 2>'" + card.base +
                                "/err.txt'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(clirun::slurp(card.base + "/err.txt"),
              "kestrom-cli: the lines could not all be written to standard output\n");
}

}  // namespace
