// The tasks on cards that fail under them or hold what no launcher wrote: a
// card that fills up while INI files are written (a full card under an icon
// line is in test_tasks.cpp), INI files that are huge, unreadable,
// looping or oddly named, folders that cannot be listed, files and folders
// taken away while a task runs, and a folder of 50,000 entries. Each run must reach its summary
// line, report what it could not do and change nothing but the files it means to write, append to
// or delete.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/task_rig.h"

namespace {

using namespace taskrig;

// ---- A card that fills up ----------------------------------------------------

// A game folder with one page to spare besides its INI file: one new file
// fits, the next two are reported, with their cause, and not left behind.
// The file system tells its free room, so the dry run foresees it all.
int32_t onePageLeft(const Card& card) {
    return mountFullFolder(card, {{"old.ini", "path=\"/old.gpe\"\n"}}, 1);
}

TEST_F(TaskTest, MakeOnACardThatFillsUpWritesWhatFits) {
    for (const char* program : {"a", "b", "c"})
        card.file(std::string("mnt/sd/apps/") + program + "/x" + program + ".gpe", "program");
    useLocation(LOCATION_SD);
    std::string out, left;
    if (!runIsolated(makeTask, card, onePageLeft, &out, &left))
        GTEST_SKIP() << "no tmpfs mounts here";
    EXPECT_EQ(out, makeEcho(0,
                            {"Wrote /mnt/sd/game/xc.ini", "Can't write /mnt/sd/game/xb.ini",
                             "Can't write /mnt/sd/game/xa.ini"},
                            1));
    EXPECT_NE(isolatedWithCauses.find("xa.ini: No space left on device\n"), std::string::npos)
        << isolatedWithCauses;
    const std::string written = iniBytes("xc", "/../apps/c/xc.gpe", "/../apps/c/xc.png");
    EXPECT_EQ(left, "old.ini 16\nxc.ini " + std::to_string(written.size()) + "\n");
}

// ---- INI files no launcher wrote ---------------------------------------------

// Pads INI text with comment lines in front to exactly `size` bytes.
std::string paddedTo(size_t size, const std::string& lastLine) {
    std::string text;
    while (text.size() + lastLine.size() + 64 + 3 <= size)
        text += "; " + std::string(61, '-') + "\n";
    text += "; " + std::string(size - text.size() - lastLine.size() - 3, '-') + "\n";
    return text + lastLine;
}

// One INI file of the odd card and what each task makes of it.
struct OddIni {
    std::string name;
    std::string content;  // its bytes, or the target when it is a link
    bool link;
    bool good;  // the make task counts it as pointing at a program
    std::string icon;  // the icon the icon task finds for it, or ""
    std::string appended;  // the bytes that task appends
    bool deleted;  // the delete task removes it
};

std::string deepFolder() {
    std::string deep = "deep";
    for (int32_t i = 0; i < 500; i++) deep += "/d";
    return deep;
}

const std::string LONG_KEPT = std::string(251, 'x') + ".ini";  // 255 bytes
const std::string LONG_GONE = std::string(251, 'y') + ".ini";
// Names of bytes 128 to 255. The FAT driver these tests mount takes only
// ASCII names, so on FAT cards the new program's name keeps just its
// percent sign and the cases of such names are left out.
bool fatCard() { return fatCards() && fatMissing().empty(); }
const std::string E = "\xe9";
const std::string NEW_PROGRAM = fatCard() ? "new%n" : "\xfe%n\x80";

// Programs, images, a file in the way and a link that loops, for the cases.
void oddCardFiles(const Card& card) {
    std::vector<std::string> files = {"p/p.gpe", "p/%s%n.png", "q/q.gpe",
                                      "q/q.png", "notes.txt",  "new/" + NEW_PROGRAM + ".gpe"};
    if (!card.fat) {
        files.insert(files.end(),
                     {"high/" + E + ".gpe", "high/" + E + ".png", "big/big.gpe", "big/big.png",
                      deepFolder() + "/bottom.gpe", deepFolder() + "/bottom.png"});
    }
    for (const std::string& file : files) card.gameFile(file, "data");
    if (!card.fat) symlink("ring", card.game("ring").c_str());
}

// The cases; on a FAT card only those it can hold, and neither the big file
// nor the deep one: the FAT driver these tests mount then refuses (EPERM)
// appends that a FAT file system takes (seen with fusefat 0.1a).
std::vector<OddIni> oddInis(bool onFolder) {
    std::string big = paddedTo(1 << 20, "path=\"/big/big.gpe\"");
    std::string deep = "/" + deepFolder() + "/bottom";
    std::vector<OddIni> cases = {
        {"big.ini", big, false, true, "/big/big.png", "\nicon=\"//big/big.png\"\n", false},
        {"dangling.ini", "nowhere/x.ini", true, false, "", "", true},
        {"loop.ini", "loop.ini", true, false, "", "", true},
        {"ring.ini", "path=\"/ring/x.gpe\"\n", false, false, "", "", true},
        {"through_file.ini", "path=\"/notes.txt/x.gpe\"\n", false, false, "", "", true},
        {"deep.ini", "path=\"" + deep + ".gpe\"\n", false, true, deep + ".png",
         "icon=\"/" + deep + ".png\"\n", false},
        {E + ".ini", "path=\"/high/" + E + ".gpe\"\n", false, true, "/high/" + E + ".png",
         "icon=\"//high/" + E + ".png\"\n", false},
        {"%n%s%d.ini", "path=\"/%s/%n.gpe\"\n", false, false, "", "", true},
        {"%x%%.ini", "path=\"/p/p.gpe\"\n", false, true, "/p/%s%n.png", "icon=\"//p/%s%n.png\"\n",
         false},
        {LONG_KEPT, "path=\"/q/q.gpe\"\n", false, true, "/q/q.png", "icon=\"//q/q.png\"\n", false},
        // q.png is the icon of q.gpe, the folder's other program.
        {LONG_GONE, "path=\"/q/gone.gpe\"\n", false, false, "", "", true},
    };
    if (!onFolder)
        cases.erase(std::remove_if(cases.begin(), cases.end(),
                                   [](const OddIni& c) {
                                       return c.link || c.name == E + ".ini" ||
                                              c.name == "big.ini" || c.name == "deep.ini";
                                   }),
                    cases.end());
    // The order of the listing: plain byte order of the names.
    std::sort(cases.begin(), cases.end(),
              [](const OddIni& a, const OddIni& b) { return a.name < b.name; });
    return cases;
}

class OddCard : public TaskTest {
protected:
    void SetUp() override {
        TaskTest::SetUp();
        if (IsSkipped()) return;
        oddCardFiles(card);
        for (const OddIni& ini : cases) {
            if (ini.link)
                ASSERT_EQ(symlink(ini.content.c_str(), card.game(ini.name).c_str()), 0);
            else
                card.gameFile(ini.name, ini.content);
        }
        before = card.snapshot();
    }
    std::string entry(const std::string& name) const { return "mnt/sd/game/" + name; }

    // A FAT card holds no links, nor here names of high bytes: those cases
    // are left out there.
    const std::vector<OddIni> cases = oddInis(!card.fat);
    std::map<std::string, std::string> before;
};

TEST_F(OddCard, MakeCountsTheFilesThatPointAtPrograms) {
    int32_t good = 0;
    for (const OddIni& ini : cases) good += ini.good;
    EXPECT_EQ(runTask(makeTask).out,
              makeEcho(good, {"Wrote /mnt/sd/game/" + NEW_PROGRAM + ".ini"}, 1));
    before[entry(NEW_PROGRAM + ".ini")] =
        "file " +
        iniBytes(NEW_PROGRAM, "/new/" + NEW_PROGRAM + ".gpe", "/new/" + NEW_PROGRAM + ".png");
    EXPECT_EQ(card.snapshot(), before);
}

TEST_F(OddCard, IconsAreAppendedWhereTheRulesFindThem) {
    Lines updates;
    for (const OddIni& ini : cases) {
        if (ini.icon.empty()) continue;
        updates.push_back("Updated " + ini.name + " - " + ini.icon);
        before[entry(ini.name)] += ini.appended;
    }
    EXPECT_EQ(runTask(iconsTask).out,
              listEcho(static_cast<int32_t>(cases.size()), updates,
                       "Found " + std::to_string(updates.size()) + " icons"));
    EXPECT_EQ(card.snapshot(), before);
}

TEST_F(OddCard, OnlyFilesWithoutTheirProgramAreDeleted) {
    Lines deletions;
    for (const OddIni& ini : cases) {
        if (!ini.deleted) continue;
        deletions.push_back("Deleted " + ini.name);
        before.erase(entry(ini.name));
    }
    EXPECT_EQ(runTask(deleteTask).out,
              listEcho(static_cast<int32_t>(cases.size()), deletions,
                       "Deleted " + std::to_string(deletions.size()) + " useless INI files"));
    EXPECT_EQ(card.snapshot(), before);
}

// ---- INI files that never end ---------------------------------------------------

// Runs the body in a child process given `seconds` to end: 1 when it ended
// by itself and passed.
int32_t passesWithin(unsigned seconds, const std::function<void()>& body) {
    fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        alarm(seconds);
        body();
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// An INI file that is a named pipe (reading it waits for a writer) or a
// link to /dev/zero (reading it never ends) is read by no task: each task
// goes on and ends. Delete keeps the pipe, which is no file undo could give
// back, and removes the link, as it removes any link that names no program.
TEST_F(TaskTest, AnIniFileThatNeverEndsHangsNoTask) {
    SKIP_ON_FAT(card, "holds no pipes or links");
    card.gameFile("p/p.gpe", "program");
    card.gameFile("p/p.png", "image");
    ASSERT_EQ(mkfifo(card.game("fifo.ini").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", card.game("zero.ini").c_str()), 0);
    EXPECT_TRUE(passesWithin(30, [this]() {
        EXPECT_EQ(runTask(makeTask).out, makeEcho(0, {"Wrote /mnt/sd/game/p.ini"}, 1));
        EXPECT_EQ(runTask(iconsTask).out, listEcho(3, {}, "Found 0 icons"));
        EXPECT_EQ(runTask(deleteTask).out,
                  listEcho(3, {"Kept fifo.ini: not a regular file", "Deleted zero.ini"},
                           "Deleted 1 useless INI files"));
    })) << "a task hung or failed";
}

// ---- A game folder that cannot be read -------------------------------------------

// A game folder that may be entered but not listed: no INI file can be
// read, so every program would look new. Each task says it cannot read the
// folder, and changes nothing.
TEST_F(TaskTest, AGameFolderThatCannotBeListedChangesNothing) {
    SKIP_ON_FAT(card, "has no owners or permissions");
    card.gameFiles({{"a/a.gpe", "program"}, {"a.ini", "path=\"/a/a.gpe\"\n"}});
    giveToOtherUser(card);
    chmod(card.game("").c_str(), 0311);
    const auto before = card.snapshot(false, true);
    const std::string cannot = "Can't read /mnt/sd/game";
    const std::pair<TaskCall, std::string> runs[] = {
        {makeTask, joined({"Reading current INI files", cannot, "Done!", "Wrote 0 INI files"})},
        {iconsTask, joined({"Reading INI files", cannot, "Done!", "Found 0 icons"})},
        {deleteTask, joined({"Reading INI files", cannot, "Done!", "Deleted 0 useless INI files"})},
    };
    for (const auto& [task, echo] : runs) {
        std::string out;
        if (!runAsOtherUser(task, &out)) GTEST_SKIP() << "cannot run as another user";
        EXPECT_EQ(out, echo);
        EXPECT_NE(isolatedWithCauses.find(cannot + ": Permission denied\n"), std::string::npos)
            << isolatedWithCauses;
    }
    EXPECT_EQ(card.snapshot(false, true), before);
}

// ---- A sticky game folder -------------------------------------------------------

// In a sticky folder (mode 1777) only an entry's owner, the folder's owner
// or root may remove it: the dry run foresees the real run's refusal of
// another user's stale file.
TEST_F(TaskTest, DeleteForeseesTheStickyBit) {
    SKIP_ON_FAT(card, "has no owners or permissions");
    card.gameFile("old.ini", "path=\"/gone.gpe\"\n");
    card.gameFile("mine.ini", "path=\"/gone.gpe\"\n");
    giveToOtherUser(card);
    ASSERT_EQ(chown(card.game("").c_str(), 0, 0), 0);
    ASSERT_EQ(chown(card.game("old.ini").c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(card.game("").c_str(), 01777), 0);
    std::string out;
    if (!runAsOtherUser(deleteTask, &out)) GTEST_SKIP() << "cannot run as another user";
    EXPECT_EQ(out, listEcho(2, {"Deleted mine.ini", "Can't delete old.ini"},
                            "Deleted 1 useless INI files"));
    EXPECT_NE(isolatedWithCauses.find("Can't delete old.ini: Operation not permitted\n"),
              std::string::npos)
        << isolatedWithCauses;
}

// ---- Folders that cannot be listed -------------------------------------------

// A regular file where the game folder or a location root should be: each
// task says it cannot find that folder, ends with its zero count and
// touches nothing.
TEST_F(TaskTest, AFileInPlaceOfAFolderIsReported) {
    SKIP_ON_FAT(card, "is a mount point here, not a folder to replace");
    card.file("mnt/sd/apps/a.gpe", "program");
    card.file("mnt/sd/game/keep.ini", "[info]\n");
    auto before = card.snapshot();
    for (int32_t dry : {1, 0}) {
        settings().dryRun = dry;
        nftw(card.at("mnt/nand").c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
        card.file("mnt/nand", "not a folder");
        useLocation(LOCATION_NAND);
        EXPECT_EQ(runTask(makeTask).out, makeEcho(0, {"Can't find /mnt/nand"}, 0));
        nftw(card.game("").c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
        card.file("mnt/sd/game", "[info]\npath=\"/a.gpe\"\n");
        const std::string missing = "Can't find /mnt/sd/game";
        for (const Location& location : locations) {
            settings().location = &location;
            EXPECT_EQ(runTask(makeTask).out,
                      joined({"Reading current INI files", missing, "Done!", "Wrote 0 INI files"}))
                << location.root;
        }
        EXPECT_EQ(runTask(iconsTask).out,
                  joined({"Reading INI files", missing, "Done!", "Found 0 icons"}));
        EXPECT_EQ(runTask(deleteTask).out,
                  joined({"Reading INI files", missing, "Done!", "Deleted 0 useless INI files"}));
        unlink(card.at("mnt/sd/game").c_str());
        card.file("mnt/sd/game/keep.ini", "[info]\n");
        unlink(card.at("mnt/nand").c_str());
        card.dir("mnt/nand");
    }
    EXPECT_EQ(card.snapshot(), before);
}

// A folder taken away after the walk found it but before it was listed is
// skipped; the rest of the walk goes on. (The folders are listed z, m, a:
// m goes once z has been listed.)
TEST_F(TaskTest, MakeSkipsAFolderRemovedDuringTheWalk) {
    for (const char* program : {"a/a.gpe", "m/m.gpe", "m/sub/s.gpe", "z/z.gpe"})
        card.gameFile(program, "program");
    int32_t listings = 0;
    onSlowStep = [this, &listings]() {
        if (++listings == 3) nftw(card.game("m").c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    };
    EXPECT_EQ(runTask(makeTask).out,
              makeEcho(0, {"Wrote /mnt/sd/game/z.ini", "Wrote /mnt/sd/game/a.ini"}, 2));
    EXPECT_EQ(card.gameBytes("a.ini"), iniBytes("a", "/a/a.gpe", "/a/a.png"));
    EXPECT_EQ(card.gameBytes("m.ini"), "(missing)");
}

// ---- Files taken away while a task runs --------------------------------------

// Between the listing and its turn, one INI file and the image another one
// would get disappear: neither is written to, and the first is not made anew.
TEST_F(TaskTest, IconsSkipWhatWasRemovedAfterTheListing) {
    card.gameFiles({{"a.ini", "path=\"/a/a.gpe\"\n"},
                    {"b.ini", "path=\"/b/b.gpe\"\n"},
                    {"c.ini", "path=\"/c/c.gpe\"\n"}});
    for (const char* file : {"a/a.png", "b/b.png", "c/c.png"}) card.gameFile(file, "image");
    onLine = [this](const std::string& line) {
        if (line != "Found 3 INI files") return;
        unlink(card.game("b.ini").c_str());
        unlink(card.game("c/c.png").c_str());
    };
    EXPECT_EQ(runTask(iconsTask).out, listEcho(3, {"Updated a.ini - /a/a.png"}, "Found 1 icons"));
    EXPECT_EQ(card.gameBytes("a.ini"), "path=\"/a/a.gpe\"\nicon=\"//a/a.png\"\n");
    EXPECT_EQ(card.gameBytes("b.ini"), "(missing)");
    EXPECT_EQ(card.gameBytes("c.ini"), "path=\"/c/c.gpe\"\n");
}

// An INI file that is gone when its turn comes cannot be deleted and is
// reported so; the files after it are still handled.
TEST_F(TaskTest, DeleteReportsAFileRemovedAfterTheListing) {
    card.gameFiles({{"a.ini", ""},
                    {"b.ini", ""},
                    {"c.ini", "path=\"/c.gpe\"\n"},
                    {"c.gpe", "program"},
                    {"d.ini", ""}});
    onLine = [this](const std::string& line) {
        if (line == "Deleted a.ini") unlink(card.game("b.ini").c_str());
    };
    EXPECT_EQ(runTask(deleteTask).out,
              listEcho(4, {"Deleted a.ini", "Can't delete b.ini", "Deleted d.ini"},
                       "Deleted 2 useless INI files"));
    EXPECT_EQ(card.gameBytes("c.ini"), "path=\"/c.gpe\"\n");
}

// A program removed after its folder was listed still gets the INI file the
// listing called for (the next delete run takes it away); the walk goes on.
TEST_F(TaskTest, MakeWritesForAProgramRemovedAfterTheListing) {
    card.gameFiles({{"a.gpe", "program"}, {"b.gpe", "program"}, {"c.gpe", "program"}});
    onLine = [this](const std::string& line) {
        if (line == "Wrote /mnt/sd/game/a.ini") unlink(card.game("b.gpe").c_str());
    };
    EXPECT_EQ(
        runTask(makeTask).out,
        makeEcho(
            0, {"Wrote /mnt/sd/game/a.ini", "Wrote /mnt/sd/game/b.ini", "Wrote /mnt/sd/game/c.ini"},
            3));
    EXPECT_EQ(card.gameBytes("b.ini"), iniBytes("b", "/b.gpe", "/b.png"));
    onLine = nullptr;
    EXPECT_EQ(runTask(deleteTask).out,
              listEcho(3, {"Deleted b.ini"}, "Deleted 1 useless INI files"));
}

// ---- A folder of 50,000 entries ----------------------------------------------

TEST_F(TaskTest, AFolderOfFiftyThousandEntries) {
    SKIP_ON_FAT(card, "folder holds at most 65,536 entries, and a long name takes several");
    card.dir("mnt/sd/game/many");
    for (int32_t i = 0; i < 49997; i++) {
        char name[32];
        snprintf(name, sizeof name, "i%05d.png", i);
        int fd = open(card.game(std::string("many/") + name).c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        close(fd);
    }
    card.gameFiles({{"many/a.gpe", "program"},
                    {"many/sub/s.gpe", "program"},
                    {"other/c.gpe", "program"},
                    {"a.ini", "path=\"/many/a.gpe\"\n"},
                    {"b.ini", "path=\"/many/b.gpe\"\n"}});
    EXPECT_EQ(runTask(makeTask).out,
              makeEcho(1, {"Wrote /mnt/sd/game/c.ini", "Wrote /mnt/sd/game/s.ini"}, 2));
    // a.gpe is the folder's one program: its first image is a.gpe's icon.
    // b.ini names a missing program, and a.gpe is another one of its
    // folder: it gets none.
    EXPECT_EQ(runTask(iconsTask).out,
              listEcho(4, {"Updated a.ini - /many/i00000.png"}, "Found 1 icons"));
    EXPECT_EQ(runTask(deleteTask).out,
              listEcho(4, {"Deleted b.ini"}, "Deleted 1 useless INI files"));
}

}  // namespace
