// kestrom-cli run as a user runs it, on a sample card: each task and
// location, dry (speaking as a preview) and with --write, quiet and
// verbose, the card folders given by options or by KESTROM_ROOT (and the
// paths the lines name: as given, or the device's), the card's status, and
// every way a command line can be refused. Each case checks the exit
// status, both output streams and the card afterwards (byte for byte, and
// for a run that must change nothing, every entry's time as well).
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
using taskrig::Lines;

using Files = std::vector<std::pair<std::string, std::string>>;

const std::string kGame = "mnt/sd/game/";
// The failure line of a program whose name holds a double quote, with its
// cause as kestrom-cli prints it; {root} is KESTROM_ROOT as given.
const std::string kCannotHoldQuote =
    "Can't write {root}/mnt/sd/game/q\"t.ini: the name cannot stand in an INI file";

// The usage every refusal ends with, written out here as a check.
const std::string kUsage =
    "usage: kestrom-cli [OPTION]... [--] make [game|sd|nand]\n"
    "       kestrom-cli [OPTION]... [--] icons\n"
    "       kestrom-cli [OPTION]... [--] delete\n"
    "       kestrom-cli [OPTION]... [--] undo\n"
    "       kestrom-cli [OPTION]... [--] status\n"
    "       kestrom-cli -h | --help | --version\n"
    "OPTION: --sd DIR, --nand DIR, --write, -q, --quiet, -v, --verbose, --device-paths\n";

// The first line of a dry run, and what standard error says after one that
// found something to do.
const std::string kDryRun = "A dry run: nothing on the card is changed (--write makes the changes)";
const std::string kDryRunNote =
    "kestrom-cli: a dry run: nothing was changed; run it again with --write to make these "
    "changes\n";

// The lines of a run: a dry run's first line, the opening lines, the given
// lines, the closing ones.
std::string runLines(bool dry, const Lines& opening, const Lines& middle,
                     const std::string& summary) {
    Lines all = dry ? Lines{kDryRun} : Lines{};
    all.insert(all.end(), opening.begin(), opening.end());
    all.insert(all.end(), middle.begin(), middle.end());
    all.insert(all.end(), {"Done!", summary});
    return taskrig::joined(all);
}
std::string makeLines(bool dry, int32_t good, const Lines& middle, const std::string& summary) {
    return runLines(
        dry, {"Reading current INI files", "Found " + std::to_string(good) + " good INI files"},
        middle, summary);
}
std::string listLines(bool dry, int32_t files, const Lines& middle, const std::string& summary) {
    return runLines(dry, {"Reading INI files", "Found " + std::to_string(files) + " INI files"},
                    middle, summary);
}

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
    // "{sd}", "{nand}", "{file}" (a file on the card), "{missing}" (a
    // folder that does not exist) and "{root}" (KESTROM_ROOT as given)
    // stand for the card's own paths.
    std::vector<std::string> args;
    Root root;
    int32_t status;
    std::string out;  // all of standard output
    std::string err;  // all of standard error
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
        {"{root}", card.base + "/link"},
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

// Each task and location, dry and written, quiet and verbose, with the
// lines and the status they give and what they leave on the card. A dry run
// speaks as a preview; a failure line is on standard error too.
TEST(Cli, EachCommandLineGivesItsStatusLinesAndCard) {
    const std::string aIni = iniBytes("a", "/a.gpe", "/a.png");
    const std::string iconC = "[info]\npath=\"c/c.gpe\"\nicon=\"/c/c.png\"\n";
    const std::string iconN = "path=\"/../../nand/n.gpe\"\nicon=\"//../../nand/n.png\"\n";
    const std::string quoteFailure = "kestrom-cli: " + kCannotHoldQuote + "\n";
    const Files quote = {{kGame + "q\"t.gpe", "program"}};
    const std::vector<CliCase> cases = {
        // Each task and location.
        {"make without a location searches the game folder, dry",
         {"make"},
         Root::kCard,
         0,
         makeLines(true, 2, {"Would write {root}/mnt/sd/game/a.ini"}, "Would write 1 INI files"),
         kDryRunNote,
         {}},
        {"make game, written",
         {"--write", "make", "game"},
         Root::kCard,
         0,
         makeLines(false, 2, {"Wrote {root}/mnt/sd/game/a.ini"}, "Wrote 1 INI files"),
         "",
         {{kGame + "a.ini", aIni}}},
        {"make sd, dry",
         {"make", "sd"},
         Root::kCard,
         0,
         makeLines(true, 2,
                   {"Would write {root}/mnt/sd/game/a.ini", "Would write {root}/mnt/sd/game/d.ini"},
                   "Would write 2 INI files"),
         kDryRunNote,
         {}},
        {"make sd on cards given by options, written: paths as given",
         {"--sd", "{sd}", "--nand", "{nand}", "--write", "make", "sd"},
         Root::kUnset,
         0,
         makeLines(false, 2, {"Wrote {sd}/game/a.ini", "Wrote {sd}/game/d.ini"},
                   "Wrote 2 INI files"),
         "",
         {{kGame + "d.ini", iniBytes("d", "/../apps/d.gpe", "/../apps/d.png")},
          {kGame + "a.ini", iniBytes("a", "/../game/a.gpe", "/../game/a.png")}}},
        {"make sd with the device's paths",
         {"--device-paths", "make", "sd"},
         Root::kCard,
         0,
         makeLines(true, 2, {"Would write /mnt/sd/game/a.ini", "Would write /mnt/sd/game/d.ini"},
                   "Would write 2 INI files"),
         kDryRunNote,
         {}},
        {"make nand, dry",
         {"make", "nand"},
         Root::kCard,
         0,
         makeLines(true, 2, {"Would write {root}/mnt/sd/game/e.ini"}, "Would write 1 INI files"),
         kDryRunNote,
         {}},
        {"make nand, options after the task and in their --opt=DIR form, written",
         {"make", "nand", "--write", "--nand={nand}", "--sd={sd}"},
         Root::kUnset,
         0,
         makeLines(false, 2, {"Wrote {sd}/game/e.ini"}, "Wrote 1 INI files"),
         "",
         {{kGame + "e.ini", iniBytes("e", "/../../nand/e.gpe", "/../../nand/e.png")}}},
        {"icons, dry",
         {"icons"},
         Root::kCard,
         0,
         listLines(true, 3,
                   {"Would add the icon c/c.png to c.ini",
                    "Would add the icon /../../nand/n.png to n.ini"},
                   "Would add 2 icons"),
         kDryRunNote,
         {}},
        {"icons, written",
         {"icons", "--write"},
         Root::kCard,
         0,
         listLines(false, 3, {"Updated c.ini - c/c.png", "Updated n.ini - /../../nand/n.png"},
                   "Found 2 icons"),
         "",
         {{kGame + "c.ini", iconC}, {kGame + "n.ini", iconN}}},
        {"delete, dry",
         {"delete"},
         Root::kCard,
         0,
         listLines(true, 3, {"Would delete gone.ini"}, "Would delete 1 useless INI files"),
         kDryRunNote,
         {}},
        {"delete, written",
         {"--write", "delete"},
         Root::kCard,
         0,
         listLines(false, 3, {"Deleted gone.ini"}, "Deleted 1 useless INI files"),
         "",
         {{kGame + "gone.ini", "(missing)"}}},
        {"undo with nothing to undo, dry",
         {"undo"},
         Root::kCard,
         0,
         runLines(true, {"Reading the undo journal"}, {"Nothing to undo"}, "Would undo 0 changes"),
         "",
         {}},
        {"--version", {"--version"}, Root::kCard, 0, "kestrom-cli 1.1\n", "", {}},
        // "--" ends the options.
        {"-- before the task",
         {"--write", "--", "make"},
         Root::kCard,
         0,
         makeLines(false, 2, {"Wrote {root}/mnt/sd/game/a.ini"}, "Wrote 1 INI files"),
         "",
         {{kGame + "a.ini", aIni}}},
        // Quiet: the failures and the closing count only, and no note.
        {"quiet, dry", {"-q", "make", "sd"}, Root::kCard, 0, "Would write 2 INI files\n", "", {}},
        {"quiet, written, with a failure",
         {"--quiet", "--write", "make"},
         Root::kCard,
         1,
         kCannotHoldQuote + "\nWrote 1 INI files\n",
         quoteFailure,
         {{kGame + "a.ini", aIni}},
         quote},
        // Verbose: each change with its reason and the lines it writes.
        {"verbose make, dry",
         {"-v", "make"},
         Root::kCard,
         0,
         makeLines(true, 2,
                   {"Would write {root}/mnt/sd/game/a.ini: for {root}/mnt/sd/game/a.gpe",
                    "    [info]", "    name=\"a\"", "    path=\"/a.gpe\"", "    icon=\"/a.png\""},
                   "Would write 1 INI files"),
         kDryRunNote,
         {}},
        {"verbose icons, written",
         {"--verbose", "--write", "icons"},
         Root::kCard,
         0,
         listLines(false, 3,
                   {"Updated c.ini - c/c.png: it has no icon line", "    icon=\"/c/c.png\"",
                    "Updated n.ini - /../../nand/n.png: it has no icon line",
                    "    icon=\"//../../nand/n.png\""},
                   "Found 2 icons"),
         "",
         {{kGame + "c.ini", iconC}, {kGame + "n.ini", iconN}}},
        {"verbose delete, dry: the program that is gone, as the PC sees it",
         {"-v", "delete"},
         Root::kCard,
         0,
         listLines(true, 4,
                   {"Would delete gone.ini: {root}/mnt/sd/game/gone.gpe is gone",
                    "Would delete none.ini: it names no program"},
                   "Would delete 2 useless INI files"),
         kDryRunNote,
         {},
         {{kGame + "none.ini", "[info]\nname=\"x\"\n"}}},
        // Failure lines, and lines that only look like one.
        {"a program whose name has a double quote cannot get an INI file, dry",
         {"make"},
         Root::kCard,
         1,
         makeLines(true, 2, {"Would write {root}/mnt/sd/game/a.ini", kCannotHoldQuote},
                   "Would write 1 INI files"),
         quoteFailure + kDryRunNote,
         {},
         quote},
        {"a program whose name has a double quote cannot get an INI file, written",
         {"make", "--write"},
         Root::kCard,
         1,
         makeLines(false, 2, {"Wrote {root}/mnt/sd/game/a.ini", kCannotHoldQuote},
                   "Wrote 1 INI files"),
         quoteFailure,
         {{kGame + "a.ini", aIni}},
         quote},
        {"an INI file kept since its card was not given is no failure",
         {"--sd", "{sd}", "--write", "delete"},
         Root::kUnset,
         0,
         listLines(false, 3, {"Deleted gone.ini", "Kept n.ini: can't see /mnt/nand/n.gpe"},
                   "Deleted 1 useless INI files"),
         "",
         {{kGame + "gone.ini", "(missing)"}}},
        {"an icon skipped since its card was not given is no failure",
         {"--sd", "{sd}", "--write", "icons"},
         Root::kUnset,
         0,
         listLines(false, 3,
                   {"Updated c.ini - c/c.png", "Skipped n.ini: can't see /mnt/nand/n.gpe"},
                   "Found 1 icons"),
         "",
         {{kGame + "c.ini", iconC}}},
    };
    for (const CliCase& c : cases) {
        SCOPED_TRACE(c.name);
        taskrig::Card card;
        const auto before = laySample(card, c.extra, c.changes.empty());
        const CliRun run = runOnCard(card, c.args, c.root);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, placed(c.out, card));
        EXPECT_EQ(run.err, placed(c.err, card));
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

// A card as users have it: programs in folders of their own beside images
// of other names, names with spaces and capitals, two programs of one
// name. After --write make sd each new INI file names an image that is
// there where its folder holds the one Find missing icons would pick, the
// two of one name are told apart in the menu, and Find missing icons then
// has nothing to add.
TEST(Cli, MakeNamesImagesThatAreThereAndIconsThenAddsNothing) {
    taskrig::Card card;
    const Files files = {
        {kGame + "Open Tyrian/OpenTyrian.gpe", "program"},
        {kGame + "Open Tyrian/icon.png", "image"},
        {kGame + "gpsp/gpsp.gpe", "program"},
        {kGame + "gpsp/gpsp_icon.png", "image"},
        {kGame + "Doom/Doom.gpe", "program"},
        {kGame + "Doom/Doom.png", "image"},
        {kGame + "tools/run.gpe", "program"},
        {"mnt/sd/apps/run.gpe", "program"},
    };
    for (const auto& [rel, bytes] : files) card.file(rel, bytes);
    const CliRun make = runOnCard(card, {"--write", "--device-paths", "make", "sd"}, Root::kCard);
    EXPECT_EQ(make.status, 0);
    EXPECT_EQ(make.out, makeLines(false, 0,
                                  {"Wrote /mnt/sd/game/run.ini", "Wrote /mnt/sd/game/gpsp.ini",
                                   "Wrote /mnt/sd/game/OpenTyrian.ini",
                                   "Wrote /mnt/sd/game/Doom.ini", "Wrote /mnt/sd/game/run-1.ini"},
                                  "Wrote 5 INI files"));
    EXPECT_EQ(card.gameBytes("OpenTyrian.ini"),
              iniBytes("OpenTyrian", "/../game/Open Tyrian/OpenTyrian.gpe",
                       "/../game/Open Tyrian/icon.png"));
    EXPECT_EQ(card.gameBytes("gpsp.ini"),
              iniBytes("gpsp", "/../game/gpsp/gpsp.gpe", "/../game/gpsp/gpsp_icon.png"));
    EXPECT_EQ(card.gameBytes("Doom.ini"),
              iniBytes("Doom", "/../game/Doom/Doom.gpe", "/../game/Doom/Doom.png"));
    EXPECT_EQ(card.gameBytes("run.ini"),
              iniBytes("run", "/../game/tools/run.gpe", "/../game/tools/run.png"));
    EXPECT_EQ(card.gameBytes("run-1.ini"),
              iniBytes("run (apps)", "/../apps/run.gpe", "/../apps/run.png"));
    const CliRun icons = runOnCard(card, {"-q", "icons"}, Root::kCard);
    EXPECT_EQ(icons.out, "Would add 0 icons\n");
    EXPECT_EQ(icons.status, 0);
}

// Undo too speaks of a dry run as a preview, each change with why it is
// taken back where asked (a file written back is not shown: its bytes stay
// in the journal, which is read in pieces); then a real undo takes the run
// back.
TEST(Cli, UndoPreviewsWhatItWouldTakeBack) {
    taskrig::Card card;
    laySample(card, {}, false);
    ASSERT_EQ(runOnCard(card, {"--write", "make"}, Root::kCard).status, 0);
    ASSERT_EQ(runOnCard(card, {"--write", "delete"}, Root::kCard).status, 0);
    const CliRun dry = runOnCard(card, {"-v", "undo"}, Root::kCard);
    EXPECT_EQ(dry.status, 0);
    EXPECT_EQ(
        dry.out,
        runLines(true,
                 {"Reading the undo journal", "Taking back: Delete unused INI files (1 changes)"},
                 {"Would restore gone.ini: the run deleted it"}, "Would undo 1 changes"));
    EXPECT_EQ(dry.err, kDryRunNote);
    EXPECT_EQ(runOnCard(card, {"--write", "undo"}, Root::kCard).status, 0);
    const CliRun second = runOnCard(card, {"-v", "undo"}, Root::kCard);
    EXPECT_EQ(
        second.out,
        runLines(true, {"Reading the undo journal", "Taking back: Make INI files (1 changes)"},
                 {"Would remove a.ini: the run wrote it"}, "Would undo 1 changes"));
}

// The card's status: what it holds and what the tasks would find, read
// only, exit 0, also where some INI file cannot be judged from here; after
// a real run, the run undo would take back, with its time. On the sample
// card a.gpe has no INI file, gone.ini's program is gone, and no INI file
// names an image (n.gpe's lies in the internal memory).
TEST(Cli, StatusTellsTheCardAtAGlanceAndChangesNothing) {
    const std::string status =
        "Reading the card\n"
        "Programs in the game folder: 2\n"
        "Programs without an INI file: 1\n"
        "INI files: 3\n"
        "INI files whose program is gone: 1\n"
        "INI files without a usable icon: 3\n";
    taskrig::Card card;
    const auto before = laySample(card, {}, true);
    const CliRun run = runOnCard(card, {"status"}, Root::kCard);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, status + "Undo would take back: nothing\nDone!\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(card.snapshot(true), before) << "status changes nothing";

    const CliRun quiet = runOnCard(card, {"-q", "--sd", "{sd}", "status"}, Root::kUnset);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out,
              "Programs in the game folder: 2\n"
              "Programs without an INI file: 1\n"
              "INI files: 3\n"
              "INI files whose program is gone: 1\n"
              "INI files without a usable icon: 3\n"
              "INI files whose program can't be seen: 1\n"
              "Undo would take back: nothing\n")
        << "the internal memory unseen: n.ini cannot be judged";

    ASSERT_EQ(runOnCard(card, {"--write", "make"}, Root::kCard).status, 0);
    const CliRun after = runOnCard(card, {"status"}, Root::kCard);
    EXPECT_EQ(after.status, 0);
    const std::string head =
        "Reading the card\n"
        "Programs in the game folder: 2\n"
        "Programs without an INI file: 0\n"
        "INI files: 4\n"
        "INI files whose program is gone: 1\n"
        "INI files without a usable icon: 4\n"
        "Undo would take back: Make INI files\n"
        "  (run of ";
    ASSERT_EQ(after.out.substr(0, head.size()), head);
    const std::string when = after.out.substr(head.size(), 16);  // YYYY-MM-DD HH:MM
    for (size_t i = 0; i < when.size(); i++)
        EXPECT_TRUE(i == 4 || i == 7 ? when[i] == '-'
                    : i == 10        ? when[i] == ' '
                    : i == 13        ? when[i] == ':'
                                     : isdigit(static_cast<unsigned char>(when[i])))
            << when;
    EXPECT_EQ(after.out.substr(head.size() + 16), ", 1 changes)\nDone!\n");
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
         "kestrom-cli: unknown task build (make, icons, delete, undo or status)"},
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
        {"make nand without the internal memory",
         {"--sd", "{sd}", "make", "nand"},
         Root::kUnset,
         "kestrom-cli: make nand: /mnt/nand is not given (--nand DIR names it)"},
        {"quiet and verbose at once",
         {"-q", "delete", "-v"},
         Root::kCard,
         "kestrom-cli: -q and -v cannot go together"},
        {"an option after --, taken for the task",
         {"--", "--write", "delete"},
         Root::kCard,
         "kestrom-cli: unknown task --write (make, icons, delete, undo or status)"},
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

// Without any card given, on a machine without the device's game folder,
// there is nothing to work on: a message that says how to name the card.
TEST(Cli, NoCardGivenAndNoneHereIsRefused) {
    struct stat status;
    if (stat(CARD_GAME, &status) == 0) GTEST_SKIP() << "this machine has a " << CARD_GAME;
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"delete"}, {"--write", "make", "sd"}, {"status"}}) {
        SCOPED_TRACE(args[0]);
        const CliRun run = runCli(args, nullptr);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err,
                  "kestrom-cli: no card found: there is no /mnt/sd/game on this machine; name the "
                  "card's folder with --sd DIR (a mounted card's root) or KESTROM_ROOT=DIR (a copy "
                  "of the device's whole file system)\n" +
                      kUsage);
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
        "\n  status  ",
        "\n  --write  ",
        "\n  -q, --quiet  ",
        "\n  -v, --verbose  ",
        "\n  --device-paths  ",
        "\n  --  ",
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
    EXPECT_EQ(out, makeLines(false, 0, {"Wrote " + card.base + "/link/mnt/sd/game/a.ini"},
                             "Wrote 1 INI files"));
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
// written gives its own cause too. The paths are the card's as given.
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
        makeLines(false, 1,
                  {"Can't keep the undo journal in " + sd + "/kestrom-undo: Read-only file system",
                   "Can't write " + sd + "/game/a.ini: Read-only file system"},
                  "Wrote 0 INI files"));
}

// Where standard error is standard output's own file (a terminal, or both
// sent to one file), a failure line shows once, in its place.
TEST(Cli, AFailureLineShowsOnceWhereBothStreamsAreOneFile) {
    taskrig::Card card;
    card.gameFile("a.gpe", "program");
    card.gameFile("q\"t.gpe", "program");
    const std::string out = card.base + "/both.txt";
    const std::string command = "KESTROM_ROOT='" + card.base +
                                "/link' '" KESTROM_CLI_BIN "' -q --device-paths make >'" + out +
                                "' 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(clirun::slurp(out),
              "Can't write /mnt/sd/game/q\"t.ini: the name cannot stand in an INI file\n"
              "Would write 1 INI files\n");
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
