// kestrom-cli's real runs and undo on cards made by hand, as anyone who had
// the card could make them, and as an unlucky user meets them: journals
// whose names lead out of the game folder or through its links, an undo
// folder that is a link or no folder, two runs at once, damaged journals
// (every cut, every bit flipped, a sparse one), run numbers at their end,
// runs that change nothing, a read-only undo folder, files written back
// with their mode, owner and time, files under their names that undo must
// not guess about, runs stopped by a signal, and the memory a huge INI
// file takes. After every case a guard file and a folder outside the card
// are checked: bytes, mode and time.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/cli_run.h"
#include "support/journal_craft.h"
#include "support/task_rig.h"

namespace {

using clirun::CliRun;
using craft::Record;
using taskrig::iniBytes;
using taskrig::listEcho;
using taskrig::makeEcho;

const std::string kUndo = "mnt/sd/kestrom-undo/";
// A time long past, which no run gives a file by itself: 2001-01-01.
constexpr time_t kOldTime = 978307200;

// The lines of an undo: the opening line, the given lines, the closing ones.
std::string undoEcho(const taskrig::Lines& middle, int32_t undone) {
    taskrig::Lines all = {"Reading the undo journal"};
    all.insert(all.end(), middle.begin(), middle.end());
    all.insert(all.end(), {"Done!", "Undid " + std::to_string(undone) + " changes"});
    return taskrig::joined(all);
}

// A real run's lines as a dry run of the same task prints them: its
// opening line, and each change and the count worded as a preview. (The
// wording is written here again, as an independent check of kestrom-cli's.)
std::string asDry(const std::string& real) {
    static const std::pair<const char*, const char*> kWords[] = {
        {"Wrote ", "Would write "},      {"Undid ", "Would undo "},
        {"Restored ", "Would restore "}, {"Removed ", "Would remove "},
        {"Deleted ", "Would delete "},
    };
    std::string dry = "A dry run: nothing on the card is changed (--write makes the changes)\n";
    size_t at = 0;
    while (at < real.size()) {
        const size_t end = real.find('\n', at);
        std::string line = real.substr(at, end - at);
        for (const auto& [done, preview] : kWords)
            if (line.rfind(done, 0) == 0) line = preview + line.substr(strlen(done));
        dry += line + "\n";
        at = end == std::string::npos ? real.size() : end + 1;
    }
    return dry;
}

// The lines a run gives: as they are for a --write run, as asDry words them
// for a dry one.
std::string linesOf(const std::vector<std::string>& args, const std::string& real) {
    return std::find(args.begin(), args.end(), "--write") != args.end() ? real : asDry(real);
}

// The line of a damaged journal, with the cause kestrom-cli prints.
std::string damagedLine(const std::string& name, const std::string& why) {
    const std::string stem = name.substr(0, name.rfind('.'));
    return "The undo journal /mnt/sd/kestrom-undo/" + name + " is damaged: " + why +
           "; rename it (to " + stem + ".damaged, say) to set it aside and undo the run before it";
}

// What stat says of a path, as text: kind, mode, owner and time.
std::string statOf(const std::string& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) return "(missing)";
    return std::to_string(status.st_mode) + " " + std::to_string(status.st_uid) + ":" +
           std::to_string(status.st_gid) + " @" + std::to_string(status.st_mtim.tv_sec) + "." +
           std::to_string(status.st_mtim.tv_nsec);
}

void setTime(const std::string& path, time_t when) {
    const struct timeval times[2] = {{when, 0}, {when, 0}};
    lutimes(path.c_str(), times);
}

// A card with what lies outside it: a guard file of the user's beside the
// card's root (its own mode and an old time) and a folder of the user's.
// Neither may ever change, whatever the card holds.
struct GuardedCard {
    taskrig::Card card;
    std::string guard;
    std::string outside;
    std::string outsideBefore;

    GuardedCard() {
        guard = card.base + "/guard.txt";
        outside = card.base + "/outside";
        FILE* out = fopen(guard.c_str(), "wb");
        fputs("export PATH=/usr/bin\nalias ls='ls -F'\n", out);
        fclose(out);
        chmod(guard.c_str(), 0640);
        setTime(guard, kOldTime);
        mkdir(outside.c_str(), 0755);
        for (int32_t i = 1; i <= 13; i++) {
            char name[64];
            snprintf(name, sizeof name, "/%06d-notes.journal", i);
            writeFile(outside + name, "my notes " + std::to_string(i) + "\n");
        }
        setTime(outside, kOldTime);
        outsideBefore = outsideNow();
    }
    static void writeFile(const std::string& path, const std::string& bytes) {
        FILE* out = fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr) << path;
        fwrite(bytes.data(), 1, bytes.size(), out);
        fclose(out);
    }
    // The guard and the outside folder: every entry's bytes and stat.
    std::string outsideNow() const {
        std::string state = statOf(guard) + " " + taskrig::readFile(guard) + "\n" + statOf(outside);
        std::vector<std::string> names;
        if (DIR* dir = opendir(outside.c_str())) {
            while (const struct dirent* entry = readdir(dir)) names.push_back(entry->d_name);
            closedir(dir);
        }
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            if (name == "." || name == "..") continue;
            const std::string path = outside + "/" + name;
            state += "\n" + name + " " + statOf(path) + " " + taskrig::readFile(path);
        }
        // Nothing planted beside the guard either.
        for (const char* planted : {"/planted", "/planted.txt", "/mnt"})
            state += "\n" + std::string(planted) + " " + statOf(card.base + planted);
        return state;
    }
    void expectOutsideUntouched() const { EXPECT_EQ(outsideNow(), outsideBefore); }

    CliRun run(const std::vector<std::string>& args, const clirun::Watch& watch = nullptr) const {
        // The lines below name the device's paths.
        std::vector<std::string> all = {"--device-paths"};
        all.insert(all.end(), args.begin(), args.end());
        return clirun::runCli(all, (card.base + "/link").c_str(), watch);
    }
    // Runs kestrom-cli after the shell commands `setup` in a mount
    // namespace of its own (so mounts made there touch nothing else);
    // status 77 when such mounts cannot be made.
    CliRun runMounted(const std::string& setup, const std::vector<std::string>& args) const {
        const std::string out = card.base + "/out.txt", err = card.base + "/err.txt";
        std::string command = "unshare -m sh -c \"mount --make-rprivate / && " + setup +
                              " || exit 77; KESTROM_ROOT='" + card.base + "/link' exec '" +
                              KESTROM_CLI_BIN "' --device-paths";
        for (const std::string& arg : args) command += " '" + arg + "'";
        command += "\" >'" + out + "' 2>'" + err + "' </dev/null";
        const int status = std::system(command.c_str());
        CliRun run;
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = clirun::slurp(out);
        run.err = clirun::slurp(err);
        return run;
    }
    void journal(const std::string& name, const std::string& bytes) const {
        card.file(kUndo + name, bytes);
    }
    std::vector<std::string> journals() const {
        std::vector<std::string> names;
        if (DIR* dir = opendir(card.at(kUndo).c_str())) {
            while (const struct dirent* entry = readdir(dir))
                if (entry->d_name[0] != '.') names.push_back(entry->d_name);
            closedir(dir);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Starts kestrom-cli on the card without waiting for it, its output thrown
// away: its process.
pid_t startQuietly(const GuardedCard& g, const std::vector<std::string>& args) {
    fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
        setenv("KESTROM_ROOT", (g.card.base + "/link").c_str(), 1);
        std::vector<char*> argv = {const_cast<char*>(KESTROM_CLI_BIN)};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// ---- Names a journal gives ------------------------------------------------------

// A journal whose records name anything but one entry of the game folder
// is damaged as a whole, in each kind of record: undo (dry or not) says so,
// changes nothing on the card or outside it, and leaves the journal as it
// is. The game folder's link "out" leads outside the card.
TEST(CliUndo, NamesThatAreNoNameInTheGameFolderMakeTheJournalDamaged) {
    const std::vector<std::string> names = {"../../../../guard.txt",
                                            "../../../../planted",
                                            "../kestrom-undo/000002-make.journal",
                                            "out/planted.txt",
                                            "/tmp/planted",
                                            ".",
                                            "..",
                                            std::string("a\0b.ini", 7),
                                            ""};
    const std::vector<Record> kinds = {
        {"created", "", "[info]\n"},
        {"appended", "", "alias ls='ls -F'\n", "export PATH=/usr/bin\n"},
        {"deleted", "", "planted bytes\n"},
        {"unlinked", "", "/etc/shadow"},
    };
    for (const Record& kind : kinds) {
        for (const std::string& name : names) {
            SCOPED_TRACE(kind.kind + " " + name);
            GuardedCard g;
            g.card.gameFile("a.ini", "[info]\n");
            symlink(g.outside.c_str(), g.card.game("out").c_str());
            Record record = kind;
            record.name = name;
            g.journal("000001-delete.journal", craft::journal("delete", {record}));
            const auto before = g.card.snapshot(true, true);
            for (const char* write : {"", "--write"}) {
                const CliRun run = g.run(write[0] ? std::vector<std::string>{write, "undo"}
                                                  : std::vector<std::string>{"undo"});
                EXPECT_EQ(run.status, 1);
                EXPECT_EQ(run.out,
                          linesOf({write}, undoEcho({damagedLine("000001-delete.journal",
                                                                 "a name is not one name in "
                                                                 "the game folder")},
                                                    0)));
            }
            EXPECT_EQ(g.card.snapshot(true, true), before);
            g.expectOutsideUntouched();
        }
    }
}

// Names that are one entry of the game folder, but an entry that is a link
// (to a folder outside, to nothing, to the user's file): undo never writes,
// cuts or removes through it; it is no file the run left, so it is kept and
// reported. A link record only ever makes a link in the game folder.
TEST(CliUndo, LinksInTheGameFolderAreNeverFollowed) {
    struct Case {
        const char* name;
        Record record;
        const char* link;  // where the entry of that name leads ("{guard}", "{outside}")
        std::string out;
        int32_t status;
    };
    const std::string guardBytes = "export PATH=/usr/bin\nalias ls='ls -F'\n";
    const std::string kTakingBack = "Taking back: Delete unused INI files (1 changes)";
    const std::vector<Case> cases = {
        {"a deleted file whose name is a link to a folder outside",
         {"deleted", "out.ini", "planted\n"},
         "{outside}",
         undoEcho({kTakingBack, "Can't undo out.ini: changed since"}, 0),
         1},
        {"a deleted file whose name is a link to nothing",
         {"deleted", "dangling.ini", "planted\n"},
         "{base}/planted.txt",
         undoEcho({kTakingBack, "Can't undo dangling.ini: changed since"}, 0),
         1},
        {"a written file whose name is a link to the user's file, with its bytes",
         {"created", "victim.ini", guardBytes},
         "{guard}",
         undoEcho({kTakingBack, "Can't undo victim.ini: changed since"}, 0),
         1},
        {"an appended line whose name is a link to the user's file",
         {"appended", "rc.ini", "alias ls='ls -F'\n", "export PATH=/usr/bin\n"},
         "{guard}",
         undoEcho({kTakingBack, "Can't undo rc.ini: changed since"}, 0),
         1},
        {"a deleted link to a file outside is made again, in the game folder",
         {"unlinked", "l.ini", "/etc/shadow"},
         nullptr,
         undoEcho({kTakingBack, "Restored l.ini"}, 1),
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedCard g;
        if (c.link != nullptr) {
            std::string target = c.link;
            for (const auto& [mark, path] :
                 {std::pair<std::string, std::string>{"{guard}", g.guard},
                  {"{outside}", g.outside},
                  {"{base}", g.card.base}})
                if (target.rfind(mark, 0) == 0) target = path + target.substr(mark.size());
            symlink(target.c_str(), g.card.game(c.record.name).c_str());
        }
        g.journal("000001-delete.journal", craft::journal("delete", {c.record}));
        const CliRun run = g.run({"--write", "undo"});
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        g.expectOutsideUntouched();
        if (c.link == nullptr) {
            char target[64] = {};
            readlink(g.card.game(c.record.name).c_str(), target, sizeof target - 1);
            EXPECT_STREQ(target, "/etc/shadow");
        }
    }
}

// ---- The undo folder ------------------------------------------------------------

// An undo folder that is a link (to the user's folder of 13 journal-like
// files), a file, a link to nothing, or a folder on another file system is
// refused at the start of every run and undo, dry or not, in one line that
// names it and says why: nothing is changed, on the card or where it leads.
TEST(CliUndo, AnUndoFolderThatIsNoRealFolderOnTheCardIsRefusedAtStart) {
    enum class Kind { kLinkOut, kFile, kLinkToNothing, kOtherFileSystem };
    struct Case {
        const char* name;
        Kind kind;
        std::string why;
    };
    const std::vector<Case> cases = {
        {"a link to a folder outside", Kind::kLinkOut, "it is a symbolic link"},
        {"a file", Kind::kFile, "Not a directory"},
        {"a link to nothing", Kind::kLinkToNothing, "it is a symbolic link"},
        {"a folder on another file system", Kind::kOtherFileSystem,
         "it is on another file system than the card"},
    };
    const std::vector<std::vector<std::string>> commandLines = {
        {"--write", "delete"}, {"delete"}, {"--write", "make"}, {"--write", "undo"}, {"undo"}};
    for (const Case& c : cases) {
        GuardedCard g;
        g.card.gameFile("gone.ini", "path=\"/gone.gpe\"\n");
        g.card.gameFile("a.gpe", "program");
        const std::string undo = g.card.at("mnt/sd/kestrom-undo");
        if (c.kind == Kind::kLinkOut) symlink(g.outside.c_str(), undo.c_str());
        if (c.kind == Kind::kLinkToNothing)
            symlink((g.card.base + "/nothing").c_str(), undo.c_str());
        if (c.kind == Kind::kFile) g.card.file("mnt/sd/kestrom-undo", "not a folder\n");
        if (c.kind == Kind::kOtherFileSystem) mkdir(undo.c_str(), 0755);
        const auto before = g.card.snapshot(true, true);
        for (const auto& args : commandLines) {
            SCOPED_TRACE(std::string(c.name) + ": " + args[0] + " " + args.back());
            const CliRun run = c.kind == Kind::kOtherFileSystem
                                   ? g.runMounted("mount -t tmpfs none '" + undo + "'", args)
                                   : g.run(args);
            if (run.status == 77) GTEST_SKIP() << "no private mounts here";
            EXPECT_EQ(run.status, 1);
            const std::string refused = "Can't use the undo folder /mnt/sd/kestrom-undo: " + c.why;
            EXPECT_EQ(run.out, args.size() > 1 ? refused + "\n" : asDry(refused));
            EXPECT_EQ(g.card.snapshot(true, true), before);
            g.expectOutsideUntouched();
        }
    }
}

// ---- One run or undo at a time, and one sequence of run numbers --------------------

const std::string kBusy = "Can't start: another run or undo is working on /mnt/sd\n";

// While the card is held (as a run or undo holds it), every real run and
// undo refuses at once, exit 2, and changes nothing; a dry run still runs.
TEST(CliUndo, ARunOrUndoRefusesWhileAnotherHoldsTheCard) {
    GuardedCard g;
    g.card.gameFile("a.gpe", "program");
    g.card.gameFile("gone.ini", "path=\"/gone.gpe\"\n");
    ASSERT_EQ(g.run({"--write", "delete"}).status, 0);
    const auto before = g.card.snapshot(true, true);
    const int held = open(g.card.at("mnt/sd").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--write", "make"}, {"--write", "delete"}, {"--write", "undo"}}) {
        SCOPED_TRACE(args[1]);
        const CliRun run = g.run(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, kBusy);
        EXPECT_EQ(g.card.snapshot(true, true), before);
    }
    const CliRun dry = g.run({"make"});
    EXPECT_EQ(dry.status, 0);
    EXPECT_EQ(dry.out, asDry(makeEcho(0, {"Wrote /mnt/sd/game/a.ini"}, 1)));
    close(held);
    EXPECT_EQ(
        g.run({"--write", "undo"}).out,
        undoEcho({"Taking back: Delete unused INI files (1 changes)", "Restored gone.ini"}, 1));
}

// An undo started while a make works on 2,000 programs refuses, and the
// make writes every file; so do makes started together: they run one at a
// time or refuse, only the one that wrote the files keeps a journal, and one
// undo gives back the card.
TEST(CliUndo, RunsStartedTogetherWorkOneAtATime) {
    GuardedCard g;
    for (int32_t i = 0; i < 2000; i++) g.card.gameFile("p" + std::to_string(i) + ".gpe", "program");
    const auto before = g.card.snapshot();
    CliRun undo;
    const CliRun make = g.run({"--write", "make"}, [&](const std::string& out) {
        if (undo.status < 0 && out.find("Wrote ") != std::string::npos)
            undo = g.run({"--write", "undo"});
    });
    EXPECT_EQ(undo.status, 2);
    EXPECT_EQ(undo.out, kBusy);
    EXPECT_EQ(make.status, 0);
    EXPECT_NE(make.out.find("\nWrote 2000 INI files\n"), std::string::npos);
    EXPECT_EQ(g.journals(), std::vector<std::string>{"000001-make.journal"});
    const CliRun back = g.run({"--write", "undo"});
    EXPECT_EQ(back.status, 0);
    EXPECT_EQ(g.card.snapshot(), before);

    // Four at once.
    std::vector<pid_t> runs;
    for (int32_t k = 0; k < 4; k++) runs.push_back(startQuietly(g, {"--write", "make"}));
    for (pid_t pid : runs) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 2));
    }
    const std::vector<std::string> journals = g.journals();
    EXPECT_EQ(std::count_if(journals.begin(), journals.end(),
                            [](const std::string& name) {
                                return name.find(".journal") != std::string::npos;
                            }),
              1)
        << ::testing::PrintToString(journals);
    EXPECT_EQ(g.run({"--write", "undo"}).status, 0);
    EXPECT_EQ(g.card.snapshot(), before);
    g.expectOutsideUntouched();
}

// The runs of every task are numbered in one sequence, above every journal
// name that parses strictly (digits, "-", a task word, an ending); the next
// number after the last one there is refused, never wrapped; names that do
// not parse (a number too long, a sign, capitals) are no journals.
TEST(CliUndo, RunNumbersAreOneSequenceAndNeverWrap) {
    GuardedCard g;
    g.card.gameFile("a.gpe", "program");
    g.card.gameFile("gone.ini", "path=\"/gone.gpe\"\n");
    for (const char* other : {"99999999999999999999-make.journal", "+5-make.journal",
                              "0x10-make.journal", "7-Make.journal", "7-make.journal~"})
        g.journal(other, "not a journal of this card\n");
    EXPECT_EQ(g.run({"--write", "make"}).status, 0);
    EXPECT_EQ(g.run({"--write", "delete"}).status, 0);
    const std::vector<std::string> names = g.journals();
    EXPECT_EQ(std::count(names.begin(), names.end(), "000001-make.journal"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "000002-delete.journal"), 1);

    GuardedCard last;
    last.card.gameFile("a.gpe", "program");
    last.journal("9223372036854775807-make.undone", "undone long ago\n");
    const auto before = last.card.snapshot(true, true);
    const std::string refused =
        makeEcho(0,
                 {"Can't keep the undo journal in /mnt/sd/kestrom-undo: no run number is left",
                  "Can't write /mnt/sd/game/a.ini: no undo journal"},
                 0);
    for (const char* write : {"", "--write"}) {
        const CliRun run = last.run(write[0] ? std::vector<std::string>{write, "make"}
                                             : std::vector<std::string>{"make"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, linesOf({write}, refused));
    }
    EXPECT_EQ(last.card.snapshot(true, true), before);
}

// ---- Damaged journals ---------------------------------------------------------------

// A card after make (a.ini written) and delete (gone.ini deleted), each
// journaled.
void twoRuns(const GuardedCard& g) {
    g.card.gameFile("a.gpe", "program");
    g.card.gameFile("gone.ini", "[info]\npath=\"/gone.gpe\"\n");
    ASSERT_EQ(g.run({"--write", "make"}).status, 0);
    ASSERT_EQ(g.run({"--write", "delete"}).status, 0);
}

// 1 when undo's lines say the delete run's journal is damaged, and nothing
// else happened.
bool saysDamaged(const CliRun& run, int32_t dry = 0) {
    const std::string start =
        std::string(dry ? "A dry run: nothing on the card is changed (--write makes the "
                          "changes)\n"
                        : "") +
        "Reading the undo journal\nThe undo journal /mnt/sd/kestrom-undo/000002-delete.journal "
        "is damaged: ";
    const std::string end =
        "; rename it (to 000002-delete.damaged, say) to set it aside and undo the run before "
        "it\nDone!\n" +
        std::string(dry ? "Would undo" : "Undid") + " 0 changes\n";
    return run.status == 1 && run.out.rfind(start, 0) == 0 && run.out.size() > end.size() &&
           run.out.compare(run.out.size() - end.size(), end.size(), end) == 0;
}

// The newest journal cut at every point, with bytes after its end, or
// something else in its place: undo says it is damaged, stops there (the
// make before it is not taken back) and changes nothing; once it is set
// aside as the line says, undo takes back the run before it.
TEST(CliUndo, ADamagedNewestJournalStopsUndo) {
    GuardedCard g;
    twoRuns(g);
    const std::string path = g.card.at(kUndo + "000002-delete.journal");
    const std::string whole = taskrig::readFile(path);
    const auto before = g.card.snapshot();
    auto place = [&](const std::string& bytes) {
        unlink(path.c_str());
        rmdir(path.c_str());
        g.journal("000002-delete.journal", bytes);
    };
    for (size_t cut = 0; cut < whole.size(); cut++) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        place(whole.substr(0, cut));
        EXPECT_TRUE(saysDamaged(g.run({"undo"}), 1)) << g.run({"undo"}).out;
    }
    const size_t end = whole.rfind("end 1 ");
    std::vector<std::pair<std::string, std::string>> variants = {
        {"a byte after the end line", whole + "x"},
        {"a line feed after the end line", whole + "\n"},
        {"a wrong record count", whole.substr(0, end) + "end 2" + whole.substr(end + 5)},
        {"no end line", whole.substr(0, end)},
    };
    for (const auto& [what, bytes] : variants) {
        SCOPED_TRACE(what);
        place(bytes);
        EXPECT_TRUE(saysDamaged(g.run({"--write", "undo"})));
        EXPECT_EQ(g.card.snapshot(), before);
    }
    struct Entry {
        const char* what;
        std::string (*make)(const std::string& path, const GuardedCard& g);
    };
    const Entry entries[] = {
        {"a FIFO",
         [](const std::string& p, const GuardedCard&) {
             mkfifo(p.c_str(), 0644);
             return std::string("it is not a regular file");
         }},
        {"a folder",
         [](const std::string& p, const GuardedCard&) {
             mkdir(p.c_str(), 0755);
             return std::string("it is not a regular file");
         }},
        {"a link to nothing",
         [](const std::string& p, const GuardedCard& card) {
             symlink((card.card.base + "/nothing").c_str(), p.c_str());
             return std::string("it is a symbolic link");
         }},
        {"a link to a whole journal",
         [](const std::string& p, const GuardedCard& card) {
             symlink(card.card.at(kUndo + "000001-make.journal").c_str(), p.c_str());
             return std::string("it is a symbolic link");
         }},
        {"an empty file",
         [](const std::string& p, const GuardedCard&) {
             close(open(p.c_str(), O_WRONLY | O_CREAT, 0644));
             return std::string("it is empty");
         }},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.what);
        unlink(path.c_str());
        rmdir(path.c_str());
        const std::string why = e.make(path, g);
        for (const char* write : {"", "--write"}) {
            const CliRun run = g.run(write[0] ? std::vector<std::string>{write, "undo"}
                                              : std::vector<std::string>{"undo"});
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.out,
                      linesOf({write}, undoEcho({damagedLine("000002-delete.journal", why)}, 0)));
        }
        EXPECT_EQ(g.card.snapshot(), before);
    }
    unlink(path.c_str());
    rmdir(path.c_str());
    place(whole.substr(0, whole.size() - 1));
    rename(path.c_str(), g.card.at(kUndo + "000002-delete.damaged").c_str());
    EXPECT_EQ(g.run({"--write", "undo"}).out,
              undoEcho({"Taking back: Make INI files (1 changes)", "Removed a.ini"}, 1));
    g.expectOutsideUntouched();
}

// Every single bit flipped of a journal is damage: undo never restores
// wrong bytes under any name, nor goes on to the run before.
TEST(CliUndo, EveryBitFlippedIsDamage) {
    GuardedCard g;
    g.card.gameFile("g.ini", "ab\n");
    ASSERT_EQ(g.run({"--write", "delete"}).status, 0);
    const std::string path = g.card.at(kUndo + "000001-delete.journal");
    const std::string whole = taskrig::readFile(path);
    ASSERT_LT(whole.size(), 160u) << "a small journal keeps this test short";
    const auto before = g.card.snapshot();
    int32_t damaged = 0;
    for (size_t at = 0; at < whole.size(); at++) {
        for (int32_t bit = 0; bit < 8; bit++) {
            std::string flipped = whole;
            flipped[at] = static_cast<char>(flipped[at] ^ (1 << bit));
            GuardedCard::writeFile(path, flipped);
            const CliRun run = g.run({"--write", "undo"});
            damaged += run.status == 1 &&
                       run.out.find("000001-delete.journal is damaged: ") != std::string::npos;
            ASSERT_EQ(g.card.snapshot(), before) << "byte " << at << ", bit " << bit << "\n"
                                                 << run.out;
        }
    }
    EXPECT_EQ(damaged, static_cast<int32_t>(whole.size() * 8));
    GuardedCard::writeFile(path, whole);
    EXPECT_EQ(g.run({"--write", "undo"}).out,
              undoEcho({"Taking back: Delete unused INI files (1 changes)", "Restored g.ini"}, 1));
    EXPECT_EQ(g.card.gameBytes("g.ini"), "ab\n");
    g.expectOutsideUntouched();
}

// A sparse journal of 64 GiB, a whole journal with a hole after its end or
// one whose record claims nearly all of it, is damage, told at once and in
// little memory.
TEST(CliUndo, AHugeSparseJournalIsDamageToldAtOnce) {
    GuardedCard g;
    twoRuns(g);
    const std::string path = g.card.at(kUndo + "000002-delete.journal");
    const std::string whole = taskrig::readFile(path);
    const off_t huge = static_cast<off_t>(64) << 30;
    const std::string claim = craft::opening("delete") + "deleted 8 " + std::to_string(huge - 512) +
                              " " + craft::hashOf("") + " " + craft::kFileFields + "\ngone.ini";
    for (const std::string& start : {whole, claim}) {
        GuardedCard::writeFile(path, start);
        ASSERT_EQ(truncate(path.c_str(), huge), 0);
        const auto began = std::chrono::steady_clock::now();
        const CliRun run = g.run({"--write", "undo"});
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        EXPECT_TRUE(saysDamaged(run)) << run.out;
        EXPECT_LT(seconds, 10.0);
    }
    g.expectOutsideUntouched();
}

// ---- Bounded memory -------------------------------------------------------------------

// The peak memory (kilobytes) of a kestrom-cli run on the card, as GNU
// time tells it (0 when the run failed). A process started from this one
// would count this one's memory too, so the run is started from time's. The
// quarantine of AddressSanitizer, which holds freed blocks back, is made
// small: live memory is what counts.
long peakOfRun(const GuardedCard& g, const std::string& time,
               const std::vector<std::string>& args) {
    const std::string report = g.card.base + "/peak.txt";
    std::string command = "ASAN_OPTIONS=\"$ASAN_OPTIONS:quarantine_size_mb=1\" KESTROM_ROOT='" +
                          g.card.base + "/link' '" + time + "' -f %M -o '" + report + "' '" +
                          KESTROM_CLI_BIN "'";
    for (const std::string& arg : args) command += " " + arg;
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << args.back();
    return atol(clirun::slurp(report).c_str());
}

// A file of `size` bytes of comment lines, written in pieces; its hash.
uint64_t writeNotes(const std::string& path, size_t size) {
    FILE* out = fopen(path.c_str(), "wb");
    uint64_t hash = BYTE_HASH_START;
    char text[64];
    for (size_t written = 0, line = 0; written < size; line++) {
        const size_t length = static_cast<size_t>(
            snprintf(text, sizeof text, "; a note of the user's, line %zu\n", line));
        fwrite(text, 1, length, out);
        hash = byteSet_hashMore(hash, text, length);
        written += length;
    }
    fclose(out);
    return hash;
}

// The hash of a file, read in pieces; 0 for none.
uint64_t hashOfFile(const std::string& path) {
    FILE* in = fopen(path.c_str(), "rb");
    if (in == nullptr) return 0;
    uint64_t hash = BYTE_HASH_START;
    char piece[65536];
    for (size_t got; (got = fread(piece, 1, sizeof piece, in)) > 0;)
        hash = byteSet_hashMore(hash, piece, got);
    fclose(in);
    return hash;
}

// A 40 MB INI file deleted and given back takes no more memory than a
// small one does, within a few megabytes: its bytes go to the journal and
// back in pieces.
TEST(CliUndo, AHugeIniFileDeletedAndGivenBackTakesLittleMemory) {
    const std::string time = taskrig::findProgram("time");
    if (time.empty()) GTEST_SKIP() << "GNU time is not installed (Debian: time)";
    long peaks[2][2] = {};
    for (int32_t huge = 0; huge < 2; huge++) {
        GuardedCard g;
        const std::string path = g.card.game("gone.ini");
        const uint64_t hash = writeNotes(path, huge ? 40u << 20 : 100);
        peaks[huge][0] = peakOfRun(g, time, {"--write", "delete"});
        EXPECT_EQ(hashOfFile(path), 0u) << "deleted";
        peaks[huge][1] = peakOfRun(g, time, {"--write", "undo"});
        EXPECT_EQ(hashOfFile(path), hash) << "given back";
    }
    EXPECT_LT(peaks[1][0] - peaks[0][0], 8 * 1024) << "the run's peak, in kilobytes";
    EXPECT_LT(peaks[1][1] - peaks[0][1], 8 * 1024) << "the undo's peak, in kilobytes";
}

// ---- Runs that change nothing, marking runs undone ----------------------------------

// Runs on a read-only game folder change nothing and keep no journal, so
// the delete run before them stays the one undo takes back.
TEST(CliUndo, RunsThatChangeNothingKeepNoJournal) {
    GuardedCard g;
    g.card.gameFile("gone.ini", "path=\"/gone.gpe\"\n");
    ASSERT_EQ(g.run({"--write", "delete"}).status, 0);
    g.card.gameFile("a.gpe", "program");
    const std::string game = g.card.game("");
    const std::string readOnly =
        "mount --bind '" + game + "' '" + game + "' && mount -o remount,bind,ro '" + game + "'";
    for (int32_t run = 0; run < 13; run++) {
        const CliRun made = g.runMounted(readOnly, {"--write", "make"});
        if (made.status == 77) GTEST_SKIP() << "no private mounts here";
        EXPECT_EQ(made.status, 1);
        EXPECT_EQ(made.out,
                  makeEcho(0, {"Can't write /mnt/sd/game/a.ini: Read-only file system"}, 0));
    }
    EXPECT_EQ(g.journals(), std::vector<std::string>{"000001-delete.journal"});
    EXPECT_EQ(
        g.run({"--write", "undo"}).out,
        undoEcho({"Taking back: Delete unused INI files (1 changes)", "Restored gone.ini"}, 1));
}

// A run that cannot be marked undone is found before any change: on a
// read-only undo folder undo says so, for every change, and changes
// nothing. Where marking fails after the changes (strace makes the rename
// fail), undo says so, exit 1; the next undo finds every change taken back
// already, marks the run, and goes on to the run before.
TEST(CliUndo, MarkingARunUndoneIsChecked) {
    GuardedCard g;
    twoRuns(g);
    const std::string undo = g.card.at("mnt/sd/kestrom-undo");
    const auto before = g.card.snapshot(true, true);
    const std::string readOnly =
        "mount --bind '" + undo + "' '" + undo + "' && mount -o remount,bind,ro '" + undo + "'";
    const std::string refused =
        undoEcho({"Taking back: Delete unused INI files (1 changes)",
                  "Can't mark runs undone in /mnt/sd/kestrom-undo: Read-only file system",
                  "Can't undo gone.ini: the run can't be marked undone"},
                 0);
    for (const char* write : {"", "--write"}) {
        const CliRun run = g.runMounted(readOnly, write[0] ? std::vector<std::string>{write, "undo"}
                                                           : std::vector<std::string>{"undo"});
        if (run.status == 77) GTEST_SKIP() << "no private mounts here";
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, linesOf({write}, refused));
    }
    EXPECT_EQ(g.card.snapshot(true, true), before);

    const std::string strace = taskrig::findProgram("strace");
    if (strace.empty()) GTEST_SKIP() << "strace is not installed (Debian: strace)";
    const std::string out = g.card.base + "/out.txt";
    const std::string command =
        "ASAN_OPTIONS=detect_leaks=0 KESTROM_ROOT='" + g.card.base + "/link' '" + strace +
        "' -f -qq -o /dev/null -e inject=renameat:error=EIO '" KESTROM_CLI_BIN "' --write undo >'" +
        out + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(clirun::slurp(out),
              undoEcho({"Taking back: Delete unused INI files (1 changes)", "Restored gone.ini",
                        "Can't mark /mnt/sd/kestrom-undo/000002-delete.journal undone: "
                        "Input/output error"},
                       1));
    const CliRun next = g.run({"--write", "undo"});
    EXPECT_EQ(next.status, 0);
    EXPECT_EQ(next.out, undoEcho({"Already taken back: Delete unused INI files (1 changes)",
                                  "Taking back: Make INI files (1 changes)", "Removed a.ini"},
                                 1));
    EXPECT_EQ(g.journals(),
              (std::vector<std::string>{"000001-make.undone", "000002-delete.undone"}));
    g.expectOutsideUntouched();
}

// ---- What undo writes back, and what it leaves ----------------------------------------

// A deleted file comes back with its mode, owner and time; a file an icon
// line was appended to gets its old time back with its old bytes.
TEST(CliUndo, WrittenBackFilesKeepTheirModeOwnerAndTime) {
    GuardedCard g;
    const std::string gone = g.card.game("gone.ini");
    g.card.gameFile("gone.ini", "path=\"/gone.gpe\"\n");
    chmod(gone.c_str(), 0600);
    chown(gone.c_str(), 65534, 65534);
    setTime(gone, kOldTime);
    g.card.gameFile("c.ini", "[info]\npath=\"/c/c.gpe\"\n");
    g.card.gameFile("c/c.gpe", "program");
    g.card.gameFile("c/c.png", "image");
    setTime(g.card.game("c.ini"), kOldTime);
    const std::string goneBefore = statOf(gone), iconBefore = statOf(g.card.game("c.ini"));
    ASSERT_EQ(g.run({"--write", "delete"}).status, 0);
    ASSERT_EQ(g.run({"--write", "undo"}).status, 0);
    EXPECT_EQ(statOf(gone), goneBefore);
    ASSERT_EQ(g.run({"--write", "icons"}).status, 0);
    EXPECT_NE(statOf(g.card.game("c.ini")), iconBefore);
    ASSERT_EQ(g.run({"--write", "undo"}).status, 0);
    EXPECT_EQ(statOf(g.card.game("c.ini")), iconBefore);
}

// A file under its name is whole, the run's or the user's, so undo needs no
// guess: a file the user cut to a beginning of what the run wrote, and an
// empty file of the user's where a deleted file was, are both kept.
TEST(CliUndo, AFileUnderItsNameIsWholeSoUndoNeverGuesses) {
    struct Case {
        const char* name;
        std::vector<std::string> run;
        const char* file;
        std::string (*usersBytes)(const std::string& runs);
        std::string taking;
    };
    const Case cases[] = {
        {"an INI file the run wrote, cut by the user",
         {"--write", "make"},
         "a.ini",
         [](const std::string& runs) { return runs.substr(0, 10); },
         "Taking back: Make INI files (1 changes)"},
        {"an empty file of the user's where a deleted file was",
         {"--write", "delete"},
         "gone.ini",
         [](const std::string&) { return std::string(); },
         "Taking back: Delete unused INI files (1 changes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuardedCard g;
        g.card.gameFile("a.gpe", "program");
        g.card.gameFile("gone.ini", "path=\"/gone.gpe\"\n");
        ASSERT_EQ(g.run(c.run).status, 0);
        const std::string mine = c.usersBytes(g.card.gameBytes(c.file));
        g.card.gameFile(c.file, mine);
        const CliRun undo = g.run({"--write", "undo"});
        EXPECT_EQ(undo.status, 1);
        EXPECT_EQ(undo.out,
                  undoEcho({c.taking, "Can't undo " + std::string(c.file) + ": changed since"}, 0));
        EXPECT_EQ(g.card.gameBytes(c.file), mine);
    }
}

// ---- Signals ------------------------------------------------------------------------------

// Ctrl-C, SIGTERM or SIGHUP during a real run of make on 3,000 programs, or
// during its undo: the change under way is finished, the run stops, says
// how far it got and that undo takes it back, and exits 128 + the signal.
// Every INI file under its name is whole, no temporary is left, and undo
// then gives back the card.
TEST(CliUndo, ASignalStopsARunAfterTheChangeUnderWay) {
    struct Case {
        int signal;
        const char* name;
        int32_t undo;  // the signal comes during the undo of the whole run
    };
    const Case cases[] = {{SIGINT, "SIGINT", 0},
                          {SIGTERM, "SIGTERM", 0},
                          {SIGHUP, "SIGHUP", 0},
                          {SIGINT, "SIGINT", 1}};
    constexpr int32_t kPrograms = 3000;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.undo ? " during undo" : " during make"));
        GuardedCard g;
        for (int32_t i = 0; i < kPrograms; i++)
            g.card.gameFile("p" + std::to_string(i) + ".gpe", "program");
        const auto before = g.card.snapshot();
        if (c.undo) {
            ASSERT_EQ(g.run({"--write", "make"}).status, 0);
        }
        int32_t sent = 0;
        const char* first = c.undo ? "Removed " : "Wrote /mnt/";
        const CliRun run =
            g.run({"--write", c.undo ? "undo" : "make"}, [&](const std::string& out) {
                if (!sent && out.find(first) != std::string::npos) {
                    kill(clirun::runningPid, c.signal);
                    sent = 1;
                }
            });
        EXPECT_EQ(run.status, 128 + c.signal);
        int32_t done = 0;
        for (size_t at = run.out.find(std::string("\n") + first); at != std::string::npos;
             at = run.out.find(std::string("\n") + first, at + 1))
            done++;
        EXPECT_GT(done, 0);
        EXPECT_LT(done, kPrograms);
        const std::string summary = c.undo ? "Undid " : "Wrote ";
        EXPECT_NE(run.out.find("\nStopped after " + std::to_string(done) + " of " +
                               std::to_string(kPrograms) + " changes\n" + summary +
                               std::to_string(done) + (c.undo ? " changes\n" : " INI files\n")),
                  std::string::npos)
            << run.out.substr(run.out.size() > 300 ? run.out.size() - 300 : 0);
        EXPECT_EQ(run.err, "kestrom-cli: stopped by " + std::string(c.name) +
                               "; kestrom-cli --write undo takes back " +
                               (c.undo ? "the rest of the run\n" : "the changes made\n"));
        for (const auto& [rel, bytes] : g.card.snapshot()) {
            if (rel.rfind("mnt/sd/game/", 0) != 0 || rel.find('/', 12) != std::string::npos)
                continue;
            const std::string name = rel.substr(12);
            EXPECT_NE(name[0], '.') << "a temporary left: " << name;
            if (name.size() > 4 && name.substr(name.size() - 4) == ".ini") {
                const std::string base = name.substr(0, name.size() - 4);
                EXPECT_EQ(bytes,
                          "file " + iniBytes(base, "/" + base + ".gpe", "/" + base + ".png"));
            }
        }
        EXPECT_EQ(g.run({"--write", "undo"}).status, 0);
        EXPECT_EQ(g.card.snapshot(), before);
    }
}

}  // namespace
