// Make INI files on sample cards built in temporary folders under the root
// prefix: the INI bytes written, the lines reported in order and their
// kinds, the counts, nothing changed in a dry run, the edge cases of the
// walk and of the INI rules, the failure lines on a card mounted read-only
// or full, and a program removed after its folder was listed.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/task_rig.h"

namespace {

using namespace taskrig;

// Programs in the game folder's tree, with entries that are no programs
// or are hidden; the walk meets them in the order a z x y b c.
void walkCard(const Card& card) {
    for (const char* program :
         {"a.gpe", "z.gpe", "b/b.gpe", "b/c/c.gpe", "d/x.gpe", "d/sub/y.gpe", "e/A.GPE", "e/.h.gpe",
          ".hidden/h.gpe", "e/notes.txt", "e/x.gpe.bak"})
        card.gameFile(program, "program");
    card.dir("mnt/sd/game/f.gpe");  // a folder, not a program
}

// The walk's lines: A.GPE is a program on every card, as the device (FAT)
// sees it; on a FAT card, which ignores letter case, A.ini is taken by
// a.ini.
Lines walkWrites(const Card& card) {
    Lines writes = {"Wrote /mnt/sd/game/a.ini", "Wrote /mnt/sd/game/z.ini",
                    card.fat ? "Wrote /mnt/sd/game/A-1.ini" : "Wrote /mnt/sd/game/A.ini"};
    writes.insert(writes.end(), {"Wrote /mnt/sd/game/x.ini", "Wrote /mnt/sd/game/y.ini",
                                 "Wrote /mnt/sd/game/b.ini", "Wrote /mnt/sd/game/c.ini"});
    return writes;
}

TEST_F(TaskTest, MakeWalksDepthFirstAndWritesEachProgramsFile) {
    walkCard(card);
    const Lines writes = walkWrites(card);
    const int32_t written = static_cast<int32_t>(writes.size());
    TaskRun run = runTask(makeTask);
    EXPECT_EQ(run.out, makeEcho(0, writes, written));
    std::vector<std::pair<LineKind, std::string>> lines = {
        {LineKind::Progress, "Reading current INI files"},
        {LineKind::Progress, "Found 0 good INI files"}};
    for (const std::string& line : writes) lines.emplace_back(LineKind::Normal, line);
    lines.insert(lines.end(),
                 {{LineKind::Done, "Done!"},
                  {LineKind::Summary, "Wrote " + std::to_string(written) + " INI files"}});
    EXPECT_EQ(run.lines, lines);
    EXPECT_EQ(run.count, written);

    EXPECT_EQ(card.gameBytes("a.ini"), iniBytes("a", "/a.gpe", "/a.png"));
    EXPECT_EQ(card.gameBytes("y.ini"), iniBytes("y", "/d/sub/y.gpe", "/d/sub/y.png"));
    EXPECT_EQ(card.gameBytes("c.ini"), iniBytes("c", "/b/c/c.gpe", "/b/c/c.png"));
    // A.GPE's file names it apart from a.gpe's where its name had to differ.
    EXPECT_EQ(card.gameBytes(card.fat ? "A-1.ini" : "A.ini"),
              iniBytes(card.fat ? "A (e)" : "A", "/e/A.gpe", "/e/A.png"));
    // No entry of these names.
    for (const char* absent : {"h.ini", ".h.ini", "f.ini"})
        EXPECT_EQ(card.snapshot().count(std::string("mnt/sd/game/") + absent), 0u) << absent;

    // The files written point at their programs: a second run writes nothing.
    auto before = card.snapshot();
    EXPECT_EQ(runTask(makeTask).out, makeEcho(written, {}, 0));
    EXPECT_EQ(card.snapshot(), before);
}

TEST_F(TaskTest, MakeDryRunReportsTheSameAndChangesNothing) {
    walkCard(card);
    settings().dryRun = 1;
    auto before = card.snapshot();
    const Lines writes = walkWrites(card);
    EXPECT_EQ(runTask(makeTask).out, makeEcho(0, writes, static_cast<int32_t>(writes.size())));
    EXPECT_EQ(card.snapshot(), before);
}

TEST(MakeLocations, EachLocationWritesItsTemplate) {
    struct LocationCase {
        int32_t location;
        const char* program;  // under the card's root
        const char* ini;
        const char* path;
        const char* icon;
    };
    const LocationCase cases[] = {
        {LOCATION_GAME, "mnt/sd/game/foo/foo.gpe", "foo", "/foo/foo.gpe", "/foo/foo.png"},
        {LOCATION_SD, "mnt/sd/apps/foo/foo.gpe", "foo", "/../apps/foo/foo.gpe",
         "/../apps/foo/foo.png"},
        {LOCATION_SD, "mnt/sd/game/g.gpe", "g", "/../game/g.gpe", "/../game/g.png"},
        {LOCATION_NAND, "mnt/nand/emu/snes.gpe", "snes", "/../../nand/emu/snes.gpe",
         "/../../nand/emu/snes.png"},
        {LOCATION_NAND, "mnt/nand/top.gpe", "top", "/../../nand/top.gpe", "/../../nand/top.png"},
    };
    settings().dryRun = 0;
    for (const LocationCase& c : cases) {
        Card card;
        card.file(c.program, "program");
        useLocation(c.location);
        EXPECT_EQ(runTask(makeTask).out,
                  makeEcho(0, {std::string("Wrote /mnt/sd/game/") + c.ini + ".ini"}, 1));
        EXPECT_EQ(card.gameBytes(std::string(c.ini) + ".ini"), iniBytes(c.ini, c.path, c.icon))
            << c.program;
        EXPECT_EQ(runTask(makeTask).out, makeEcho(1, {}, 0)) << c.program;
    }
    useLocation(LOCATION_GAME);
}

// A location without its folder says so; the task still ends normally.
TEST_F(TaskTest, MakeMissingLocationSaysSoAndWritesNothing) {
    SKIP_ON_FAT(card, "internal memory is a mount point here, not a folder to remove");
    card.gameFile("a.gpe", "program");
    rmdir(card.at("mnt/nand").c_str());
    useLocation(LOCATION_NAND);
    TaskRun run = runTask(makeTask);
    EXPECT_EQ(run.out, makeEcho(0, {"Can't find /mnt/nand"}, 0));
    EXPECT_EQ(run.lines[2].first, LineKind::Error);
}

// Two programs of one name: the first free names of the series, in a dry
// run too, which keeps the names it would have taken. n.ini points
// elsewhere. The menu shows names only, so each new file's name line tells
// its program apart by its folder.
TEST_F(TaskTest, MakeSameNameTakesTheNextFreeNames) {
    card.gameFile("p/n.gpe", "program");
    card.gameFile("q/n.gpe", "program");
    card.gameFile("n.ini", "path=\"/elsewhere/n.gpe\"\n");
    const std::string echo =
        makeEcho(0, {"Wrote /mnt/sd/game/n-1.ini", "Wrote /mnt/sd/game/n-2.ini"}, 2);
    settings().dryRun = 1;
    EXPECT_EQ(runTask(makeTask).out, echo);
    EXPECT_EQ(card.gameBytes("n-1.ini"), "(missing)");
    settings().dryRun = 0;
    EXPECT_EQ(runTask(makeTask).out, echo);
    EXPECT_EQ(card.gameBytes("n-1.ini"), iniBytes("n (q)", "/q/n.gpe", "/q/n.png"));
    EXPECT_EQ(card.gameBytes("n-2.ini"), iniBytes("n (p)", "/p/n.gpe", "/p/n.png"));
    EXPECT_EQ(card.gameBytes("n.ini"), "path=\"/elsewhere/n.gpe\"\n");
}

// Which INI files protect their programs: the first usable path line counts,
// whatever the file is called and however its lines end.
TEST_F(TaskTest, MakeSkipsProgramsThatExistingFilesPointTo) {
    for (const char* program :
         {"kept/k.gpe", "second/s.gpe", "tab/t.gpe", "noend/e.gpe", "upper/u.gpe", "hidden/h.gpe"})
        card.gameFile(program, "program");
    card.gameFiles({
        {"ref.ini", "[info]\r\npath = \"/kept/k.gpe\"\r\n"},
        {"dup1.ini", "path=/kept/k.gpe\n"},
        {"dup2.ini", "icon=\"/x.png\"\npath=\"//kept//k.gpe\"\npath=\"/noend/e.gpe\"\n"},
        {"later.ini", "path=\"/missing.gpe\"\npath=\"/second/s.gpe\"\n"},
        {"tabbed.ini", "path\t=\"/tab/t.gpe\"\n"},
        {"noend.ini", "path=\"/../game/noend/e.gpe\""},
        {"binary.ini", std::string("\0\xff\x01path=\"/x\0\"\x80\x7f", 14)},
        {"empty.ini", ""},
        {"UPPER.INI", "path=\"/upper/u.gpe\"\n"},
        {".hidden.ini", "path=\"/hidden/h.gpe\"\n"},
    });
    card.dir("mnt/sd/game/dir.ini");
    // UPPER.INI names its program as the device, on FAT, reads it, whatever
    // the card's file system.
    const Lines writes = {"Wrote /mnt/sd/game/t.ini", "Wrote /mnt/sd/game/s.ini",
                          "Wrote /mnt/sd/game/h.ini"};
    EXPECT_EQ(runTask(makeTask).out, makeEcho(5, writes, 3));
    EXPECT_EQ(card.gameBytes("s.ini"), iniBytes("s", "/second/s.gpe", "/second/s.png"));
}

// A new INI file names the image Find missing icons would pick, when that
// image is there: the program's own name's, else the lone program's first
// image. Otherwise the line names the image of the program's own name, so
// that one added later is found. Find missing icons then adds nothing.
TEST_F(TaskTest, MakeNamesTheIconThatIsThere) {
    struct IconCase {
        const char* folder;
        std::vector<std::string> files;  // in the folder: its programs first
        std::vector<std::string> icons;  // each program's icon value
    };
    const std::vector<IconCase> cases = {
        {"Open Tyrian", {"OpenTyrian.gpe", "icon.png"}, {"/Open Tyrian/icon.png"}},
        {"gpsp", {"gpsp.gpe", "gpsp_icon.png"}, {"/gpsp/gpsp_icon.png"}},
        {"own", {"own.gpe", "a.png", "own.png"}, {"/own/own.png"}},
        {"bare", {"bare.gpe", "readme.txt"}, {"/bare/bare.png"}},
        // Two programs: an image of another name is neither's.
        {"two", {"p.gpe", "q.gpe", "shared.png"}, {"/two/p.png", "/two/q.png"}},
    };
    for (const IconCase& c : cases)
        for (const std::string& file : c.files)
            card.gameFile(std::string(c.folder) + "/" + file,
                          file.substr(file.size() - 4) == ".gpe" ? "program" : "image");
    settings().dryRun = 0;
    ASSERT_EQ(runTask(makeTask).count, 6);
    for (const IconCase& c : cases) {
        for (size_t i = 0; i < c.icons.size(); i++) {
            const std::string base = c.files[i].substr(0, c.files[i].size() - 4);
            SCOPED_TRACE(base);
            const std::string path = std::string("/") + c.folder + "/" + base + ".gpe";
            EXPECT_EQ(card.gameBytes(base + ".ini"), iniBytes(base, path, c.icons[i]));
        }
    }
    EXPECT_EQ(runTask(iconsTask).out, listEcho(6, {}, "Found 0 icons"));
}

// A folder of many programs is met in byte order of their names whatever
// order the folder lists them in (capitals before small letters, "a10"
// before "a9"), 21 of them, so that the sort ends on its second array and
// its last run is short.
TEST_F(TaskTest, MakeMeetsAFoldersProgramsInByteOrder) {
    std::vector<std::string> names = unorderedNames();
    for (const std::string& name : names) card.gameFile(name + ".gpe", "program");
    std::sort(names.begin(), names.end());
    Lines writes;
    for (const std::string& name : names) writes.push_back("Wrote /mnt/sd/game/" + name + ".ini");
    EXPECT_EQ(runTask(makeTask).out, makeEcho(0, writes, static_cast<int32_t>(writes.size())));
}

// Enough known targets that their set has to grow several times.
TEST_F(TaskTest, MakeKnowsHundredsOfTargets) {
    for (int32_t i = 0; i < 300; i++) {
        std::string name = "p" + std::to_string(i);
        card.gameFile(name + "/" + name + ".gpe", "program");
        card.gameFile(name + ".ini", iniBytes(name, "/" + name + "/" + name + ".gpe", "/none.png"));
    }
    card.gameFile("new/fresh.gpe", "program");
    EXPECT_EQ(runTask(makeTask).out, makeEcho(300, {"Wrote /mnt/sd/game/fresh.ini"}, 1));
}

// A name taken between the free-name test and the creation (here a link to
// nowhere, which reads as free) is never written through: the next name is.
TEST_F(TaskTest, MakeNeverReplacesAnExistingName) {
    SKIP_ON_FAT(card, "holds no symbolic links");
    card.gameFile("n/n.gpe", "program");
    ASSERT_EQ(symlink("nowhere/n.ini", card.game("n.ini").c_str()), 0);
    EXPECT_EQ(runTask(makeTask).out, makeEcho(0, {"Wrote /mnt/sd/game/n-1.ini"}, 1));
    EXPECT_EQ(card.gameBytes("n-1.ini"), iniBytes("n (game)", "/n/n.gpe", "/n/n.png"));
    EXPECT_EQ(card.snapshot().count("mnt/sd/game/nowhere"), 0u);
}

// Links back up the tree, to the folder itself and in a ring end the walk;
// every program is met once.
TEST_F(TaskTest, MakeEntersEachFolderOnce) {
    SKIP_ON_FAT(card, "holds no symbolic links");
    card.gameFile("a.gpe", "program");
    card.gameFile("loop/l.gpe", "program");
    symlink("..", card.game("loop/up").c_str());
    symlink(".", card.game("loop/self").c_str());
    symlink("ring2", card.game("loop/ring1").c_str());
    symlink("ring1", card.game("loop/ring2").c_str());
    symlink(card.at("mnt/sd").c_str(), card.game("loop/sd").c_str());
    EXPECT_EQ(runTask(makeTask).out,
              makeEcho(0, {"Wrote /mnt/sd/game/a.ini", "Wrote /mnt/sd/game/l.ini"}, 2));
}

// On FAT this runs in the whole-system run (scripts/wizbox.sh), on the
// kernel's own vfat, in seconds: through fusefat it takes minutes.
TEST_F(TaskTest, MakeHandlesLongNamesAndDeepFoldersWhole) {
    SKIP_ON_FAT(card, "is checked in the whole-system run, on the kernel's vfat");
    const std::string base(251, 'x');  // base.gpe is as long as a name can be
    card.gameFile("long1/" + base + ".gpe", "program");
    card.gameFile("long2/" + base + ".gpe", "program");
    std::string deep = "deep";
    for (int32_t i = 0; i < 500; i++) deep += "/d";
    card.gameFile(deep + "/bottom.gpe", "program");
    // long2 comes first: base.ini fits, base-1.ini is longer than a name may be.
    EXPECT_EQ(runTask(makeTask).out, makeEcho(0,
                                              {"Wrote /mnt/sd/game/" + base + ".ini",
                                               "Can't write /mnt/sd/game/" + base + "-1.ini",
                                               "Wrote /mnt/sd/game/bottom.ini"},
                                              2));
    EXPECT_EQ(card.gameBytes(base + ".ini"),
              iniBytes(base, "/long2/" + base + ".gpe", "/long2/" + base + ".png"));
    EXPECT_EQ(card.gameBytes("bottom.ini"),
              iniBytes("bottom", "/" + deep + "/bottom.gpe", "/" + deep + "/bottom.png"));
    EXPECT_EQ(runTask(makeTask).out,
              makeEcho(2, {"Can't write /mnt/sd/game/" + base + "-1.ini"}, 0));
}

// Names that cannot stand inside a quoted value, in the program's name or
// in a folder on its way, are reported (control characters escaped, one
// line each) and never written, in both modes.
TEST_F(TaskTest, MakeRefusesNamesThatBreakTheLines) {
    SKIP_ON_FAT(card, "holds no such names");
    for (const char* program :
         {"a\nb.gpe", "c\rd.gpe", "q\"t.gpe", "tab\tx.gpe", "fo\nlder/ok.gpe"})
        card.gameFile(program, "program");
    const std::string echo =
        makeEcho(0,
                 {"Can't write /mnt/sd/game/a\\x0ab.ini", "Can't write /mnt/sd/game/c\\x0dd.ini",
                  "Can't write /mnt/sd/game/q\"t.ini", "Can't write /mnt/sd/game/tab\\x09x.ini",
                  "Can't write /mnt/sd/game/ok.ini"},
                 0);
    auto before = card.snapshot();
    for (int32_t dry : {1, 0}) {
        settings().dryRun = dry;
        EXPECT_EQ(runTask(makeTask).out, echo) << "dry run " << dry;
        EXPECT_EQ(card.snapshot(), before) << "dry run " << dry;
    }
}

// Console lines are shown as they are, never read as formats.
TEST_F(TaskTest, MakeShowsPercentSignsAsTheyAre) {
    card.gameFile("100%s%d%n.gpe", "program");
    EXPECT_EQ(runTask(makeTask).out, makeEcho(0, {"Wrote /mnt/sd/game/100%s%d%n.ini"}, 1));
    EXPECT_EQ(card.gameBytes("100%s%d%n.ini"),
              iniBytes("100%s%d%n", "/100%s%d%n.gpe", "/100%s%d%n.png"));
}

// Where the undo journal cannot be kept nothing is written, and each file
// says why: its own cause on a read-only card, else that there is no undo
// journal (a card whose root is read-only, its game folder not).
TEST_F(TaskTest, MakeWithoutItsJournalReportsEachFile) {
    struct Case {
        const char* name;
        CardChange change;
        const char* cause;
    };
    const Case cases[] = {{"a read-only card", mountReadOnly, "Read-only file system"},
                          {"a read-only card root", mountRootReadOnly, "no undo journal"}};
    card.gameFile("a.gpe", "program");
    card.gameFile("b/b.gpe", "program");
    auto before = card.snapshot(true, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out, left;
        if (!runIsolated(makeTask, card, c.change, &out, &left))
            GTEST_SKIP() << "no private mounts here";
        EXPECT_EQ(out, makeEcho(0,
                                {kNoJournal, "Can't write /mnt/sd/game/a.ini",
                                 "Can't write /mnt/sd/game/b.ini"},
                                0));
        EXPECT_NE(isolatedWithCauses.find(kNoJournal + ": Read-only file system\n"),
                  std::string::npos)
            << isolatedWithCauses;
        EXPECT_NE(isolatedWithCauses.find("b.ini: " + std::string(c.cause) + "\n"),
                  std::string::npos)
            << isolatedWithCauses;
        EXPECT_EQ(card.snapshot(true, true), before);
    }
}

// A file that could be created but not filled is reported and taken away
// again, so no half-written INI file is left behind.
TEST_F(TaskTest, MakeOnAFullCardLeavesNoHalfFile) {
    card.file("mnt/sd/apps/a.gpe", "program");
    useLocation(LOCATION_SD);
    std::string out, left;
    if (!runIsolated(makeTask, card, mountFullGameFolder, &out, &left))
        GTEST_SKIP() << "no tmpfs mounts here";
    EXPECT_EQ(out, makeEcho(0, {"Can't write /mnt/sd/game/a.ini"}, 0));
    EXPECT_EQ(left, "filler 4096\n");
}

// ---- Files taken away while a task runs --------------------------------------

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

}  // namespace
