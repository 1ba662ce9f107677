// The tasks that change the card (make, icons, delete) on sample cards built in temporary folders
// under the root prefix: the INI bytes written, the lines reported in order and their kinds, the
// counts, nothing changed in a dry run, the edge cases of the walk and of the INI rules, and the
// failure lines on a card mounted read-only.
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

// ---- Make INI files ------------------------------------------------------------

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
// 21 names in no order, none two differing in letter case only.
std::vector<std::string> unorderedNames() {
    std::vector<std::string> names;
    for (int32_t i = 0; i < 21; i++)
        names.push_back(std::string(1, "aZm"[i % 3]) + std::to_string(i * 8 % 21));
    return names;
}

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

// ---- Find missing icons --------------------------------------------------------

struct IconCase {
    const char* ini;
    std::string content;
    std::vector<const char*> images;  // files made in the game folder's tree
    const char* icon;  // the icon found, or null
    const char* appended;  // the bytes added, when written
    // Where a FAT card, blind to letter case, finds another icon.
    const char* fatIcon = nullptr;
    const char* fatAppended = nullptr;

    const char* found(const Card& card) const { return card.fat && fatIcon ? fatIcon : icon; }
    const char* added(const Card& card) const {
        return card.fat && fatIcon ? fatAppended : appended;
    }
};

const std::vector<IconCase> ICON_CASES = {
    {"c01.ini",
     "path=\"/foo/foo.gpe\"\n",
     {"foo/foo.png", "foo/a.png"},
     "/foo/foo.png",
     "icon=\"//foo/foo.png\"\n"},
    {"c02.ini",
     "path=\"bar/bar.gpe\"\n",
     {"bar/b.png", "bar/a.png", "bar/A.PNG", "bar/.c.png"},
     "bar/a.png",
     "icon=\"/bar/a.png\"\n"},
    {"c03.ini", "path=top.gpe\n", {"top.png"}, ".//top.png", "icon=\"/.//top.png\"\n"},
    {"c04.ini",
     "path=\"/one/one.gpe\"\npath=\"/two/two.gpe\"\n",
     {"one/one.png", "two/two.png"},
     "/two/two.png",
     "icon=\"//two/two.png\"\n"},
    {"c05.ini",
     "path=\"/five/five.gpe\"\nicon=\"/missing.png\"\nicon=\"/five/five.png\"\n",
     {"five/five.png"},
     nullptr,
     nullptr},
    {"c06.ini",
     "path=\"/six/six.gpe\"\nicon=\"/six/six.png\"\nicon=\"/gone.png\"\n",
     {"six/six.png"},
     "/six/six.png",
     "icon=\"//six/six.png\"\n"},
    {"c07.ini",
     "path=\"/seven/seven.gpe\"\nicon=x\n",
     {"seven/seven.png"},
     "/seven/seven.png",
     "icon=\"//seven/seven.png\"\n"},
    {"c08.ini", "icon=\"/x.png\"\n", {"x.png"}, nullptr, nullptr},
    // On a FAT card nine.png is found as nine.PNG (the firmware would too).
    {"c09.ini",
     "path=\"/nine/nine.gpe\"\n",
     {"nine/nine.jpg", "nine/nine.PNG"},
     nullptr,
     nullptr,
     "/nine/nine.png",
     "icon=\"//nine/nine.png\"\n"},
    {"c10.ini", "path=\"/ten/ten.gpe\"\n", {}, nullptr, nullptr},
    {"c11.ini",
     "path=\"/eleven/e.gpe\"",
     {"eleven/e.png"},
     "/eleven/e.png",
     "\nicon=\"//eleven/e.png\"\n"},
    {"c12.ini",
     "[info]\r\npath=\"/twelve/t.gpe\"\r\n",
     {"twelve/t.png"},
     "/twelve/t.png",
     "icon=\"//twelve/t.png\"\n"},
    {"c13.ini",
     "path=\"/thirteen/t.gpe\"\r",
     {"thirteen/t.png"},
     "/thirteen/t.png",
     "\nicon=\"//thirteen/t.png\"\n"},
    {"c14.ini", "", {}, nullptr, nullptr},
    {"c15.ini",
     std::string("\0\x01\xfe\xffpath\0=\"/x/x.gpe\"", 21),
     {"x/x.png"},
     nullptr,
     nullptr},
};

void iconCard(const Card& card) {
    for (const IconCase& c : ICON_CASES) {
        card.gameFile(c.ini, c.content);
        for (const char* image : c.images) card.gameFile(image, "image");
    }
    card.gameFile("UP.INI", "path=\"/up/up.gpe\"\n");
    card.gameFile("up/up.png", "image");
}

// On a FAT card, which ignores letter case, UP.INI is an INI file too, and
// it comes first.
Lines iconLines(const Card& card) {
    Lines lines;
    if (card.fat) lines.push_back("Updated UP.INI - /up/up.png");
    for (const IconCase& c : ICON_CASES)
        if (c.found(card) != nullptr)
            lines.push_back(std::string("Updated ") + c.ini + " - " + c.found(card));
    return lines;
}

// The icons the icon card's run finds.
std::string iconSummary(const Card& card) {
    return "Found " + std::to_string(iconLines(card).size()) + " icons";
}

// The icon card's INI files.
int32_t iconFiles(const Card& card) { return card.fat ? 16 : 15; }

TEST_F(TaskTest, IconsAppendTheImageNextToTheProgram) {
    iconCard(card);
    TaskRun run = runTask(iconsTask);
    EXPECT_EQ(run.out, listEcho(iconFiles(card), iconLines(card), iconSummary(card)));
    EXPECT_EQ(run.lines.front(),
              std::make_pair(LineKind::Progress, std::string("Reading INI files")));
    EXPECT_EQ(run.lines[1],
              std::make_pair(LineKind::Progress,
                             "Found " + std::to_string(iconFiles(card)) + " INI files"));
    EXPECT_EQ(run.lines[card.fat ? 3 : 2],
              std::make_pair(LineKind::Normal, std::string("Updated c01.ini - /foo/foo.png")));
    EXPECT_EQ(run.lines[run.lines.size() - 2],
              std::make_pair(LineKind::Done, std::string("Done!")));
    EXPECT_EQ(run.lines.back(), std::make_pair(LineKind::Summary, iconSummary(card)));
    EXPECT_EQ(run.count, card.fat ? 11 : 9);
    for (const IconCase& c : ICON_CASES)
        EXPECT_EQ(card.gameBytes(c.ini), c.content + (c.added(card) ? c.added(card) : "")) << c.ini;
    EXPECT_EQ(card.gameBytes("UP.INI"),
              card.fat ? "path=\"/up/up.gpe\"\nicon=\"//up/up.png\"\n" : "path=\"/up/up.gpe\"\n");

    // The appended lines are the last icon lines now: nothing more to do.
    auto before = card.snapshot();
    EXPECT_EQ(runTask(iconsTask).out, listEcho(iconFiles(card), {}, "Found 0 icons"));
    EXPECT_EQ(card.snapshot(), before);
}

TEST_F(TaskTest, IconsDryRunReportsTheSameAndChangesNothing) {
    iconCard(card);
    settings().dryRun = 1;
    auto before = card.snapshot();
    EXPECT_EQ(runTask(iconsTask).out,
              listEcho(iconFiles(card), iconLines(card), iconSummary(card)));
    EXPECT_EQ(card.snapshot(), before);
}

// An image whose name cannot stand inside a value is never appended.
TEST_F(TaskTest, IconsRefuseImageNamesThatBreakTheLine) {
    SKIP_ON_FAT(card, "holds no such names");
    card.gameFile("bad.ini", "path=\"/bad/bad.gpe\"\n");
    card.gameFile("bad/a\nb.png", "image");
    auto before = card.snapshot();
    for (int32_t dry : {1, 0}) {
        settings().dryRun = dry;
        EXPECT_EQ(runTask(iconsTask).out, listEcho(1, {"Can't update bad.ini"}, "Found 0 icons"));
        EXPECT_EQ(card.snapshot(), before);
    }
}

TEST_F(TaskTest, IconsOnAReadOnlyCardReportTheFile) {
    card.gameFile("foo.ini", "path=\"/foo/foo.gpe\"\n");
    card.gameFile("foo/foo.png", "image");
    auto before = card.snapshot();
    std::string out, left;
    if (!runIsolated(iconsTask, card, mountReadOnly, &out, &left))
        GTEST_SKIP() << "no private mounts here";
    EXPECT_EQ(out, listEcho(1, {kNoJournal, "Can't update foo.ini"}, "Found 0 icons"));
    EXPECT_EQ(card.snapshot(), before);
}

// An INI file naming a program outside the game folder, padded to `size` bytes.
std::string paddedIni(size_t size) {
    std::string ini = "path=\"/../apps/a.gpe\"";
    return ini + std::string(size - 1 - ini.size(), ' ') + "\n";
}

// The INI file fills its page, or stops six bytes short of it so that the
// icon line fits only partly and has to be cut off again.
int32_t mountFullGameFolderWithIni(const Card& card) {
    return mountFullFolder(card, {{"a.ini", paddedIni(4096)}});
}
int32_t mountNearlyFullGameFolderWithIni(const Card& card) {
    return mountFullFolder(card, {{"a.ini", paddedIni(4090)}});
}

TEST_F(TaskTest, IconsOnAFullCardLeaveTheFileAsItWas) {
    card.file("mnt/sd/apps/a.gpe", "program");
    card.file("mnt/sd/apps/a.png", "image");
    const std::pair<CardChange, const char*> fullCards[] = {
        {mountFullGameFolderWithIni, "a.ini 4096\n"},
        {mountNearlyFullGameFolderWithIni, "a.ini 4090\n"}};
    for (const auto& [change, listing] : fullCards) {
        std::string out, left;
        if (!runIsolated(iconsTask, card, change, &out, &left))
            GTEST_SKIP() << "no tmpfs mounts here";
        EXPECT_EQ(out, listEcho(1, {"Can't update a.ini"}, "Found 0 icons"));
        EXPECT_EQ(left, listing);
    }
}

// ---- Delete unused INI files ---------------------------------------------------

void deleteCard(const Card& card) {
    card.gameFiles({
        {"keep/k.gpe", "program"},
        {"a_keep.ini", "path=\"/keep/k.gpe\"\nicon=\"/keep/missing.png\"\n"},
        {"b_gone.ini", "path=\"/gone/g.gpe\"\nicon=\"/keep/k.gpe\"\n"},
        {"c_nopath.ini", "[info]\nname=\"x\"\n"},
        {"d_onechar.ini", "path=a\n"},
        {"a", "a file of that name"},
        {"e_unbalanced.ini", "path=\"keep/k.gpe\n"},
        {"f_first.ini", "path=\"/gone.gpe\"\npath=\"/keep/k.gpe\"\n"},
        {"g_crlf.ini", "\r\n\r\npath=\"/keep/k.gpe\"\r\n"},
        {"h_binary.ini", std::string("\xff\0\x01\xfe=\x80path\x02", 11)},
        {"i_empty.ini", ""},
        {"j_up.ini", "path=\"/../game/keep/k.gpe\""},
        {"UPPER.INI", ""},
        {".hidden.ini", ""},
    });
}

// The files deleted from the delete card: on a FAT card, which ignores
// letter case, UPPER.INI is an INI file too, and it comes first.
Lines deletions(const Card& card) {
    Lines lines = {"Deleted b_gone.ini",       "Deleted c_nopath.ini", "Deleted d_onechar.ini",
                   "Deleted e_unbalanced.ini", "Deleted f_first.ini",  "Deleted h_binary.ini",
                   "Deleted i_empty.ini"};
    if (card.fat) lines.insert(lines.begin(), "Deleted UPPER.INI");
    return lines;
}

std::string deleteEcho(const Card& card) {
    const Lines lines = deletions(card);
    return listEcho(card.fat ? 11 : 10, lines,
                    "Deleted " + std::to_string(lines.size()) + " useless INI files");
}

TEST_F(TaskTest, DeleteRemovesFilesWithoutAnExistingProgram) {
    deleteCard(card);
    auto before = card.snapshot();
    TaskRun run = runTask(deleteTask);
    EXPECT_EQ(run.out, deleteEcho(card));
    EXPECT_EQ(run.lines[card.fat ? 3 : 2],
              std::make_pair(LineKind::Normal, std::string("Deleted b_gone.ini")));
    EXPECT_EQ(run.count, card.fat ? 8 : 7);
    for (const std::string& line : deletions(card)) before.erase("mnt/sd/game/" + line.substr(8));
    EXPECT_EQ(card.snapshot(), before);
}

// The game folder's INI files are taken in byte order of their names,
// whatever order the folder lists them in.
TEST_F(TaskTest, DeleteTakesTheIniFilesInByteOrder) {
    std::vector<std::string> names = unorderedNames();
    for (const std::string& name : names)
        card.gameFile(name + ".ini", "[info]\npath=\"/gone/" + name + ".gpe\"\n");
    std::sort(names.begin(), names.end());
    Lines deleted;
    for (const std::string& name : names) deleted.push_back("Deleted " + name + ".ini");
    EXPECT_EQ(runTask(deleteTask).out, listEcho(21, deleted, "Deleted 21 useless INI files"));
}

TEST_F(TaskTest, DeleteDryRunReportsTheSameAndChangesNothing) {
    deleteCard(card);
    settings().dryRun = 1;
    auto before = card.snapshot();
    EXPECT_EQ(runTask(deleteTask).out, deleteEcho(card));
    EXPECT_EQ(card.snapshot(), before);
}

// An empty game folder is not a missing one: without it, every task says so.
TEST_F(TaskTest, AnEmptyGameFolderFindsNothingAMissingOneIsReported) {
    EXPECT_EQ(runTask(deleteTask).out, listEcho(0, {}, "Deleted 0 useless INI files"));
    rmdir(card.game("").c_str());
    const std::string missing = "Can't find /mnt/sd/game";
    EXPECT_EQ(runTask(deleteTask).out,
              joined({"Reading INI files", missing, "Done!", "Deleted 0 useless INI files"}));
    EXPECT_EQ(runTask(iconsTask).out,
              joined({"Reading INI files", missing, "Done!", "Found 0 icons"}));
    EXPECT_EQ(runTask(makeTask).out,
              joined({"Reading current INI files", missing, "Done!", "Wrote 0 INI files"}));
}

// A folder named like an INI file is no launcher file: it stays.
TEST_F(TaskTest, DeleteLeavesFoldersAlone) {
    card.dir("mnt/sd/game/dir.ini/inside");
    EXPECT_EQ(runTask(deleteTask).out,
              listEcho(1, {"Can't delete dir.ini"}, "Deleted 0 useless INI files"));
    EXPECT_EQ(card.snapshot().count("mnt/sd/game/dir.ini/inside"), 1u);
}

TEST_F(TaskTest, DeleteOnAReadOnlyCardReportsEachFile) {
    card.gameFile("gone.ini", "path=\"/gone.gpe\"\n");
    card.gameFile("none.ini", "");
    auto before = card.snapshot();
    std::string out, left;
    if (!runIsolated(deleteTask, card, mountReadOnly, &out, &left))
        GTEST_SKIP() << "no private mounts here";
    EXPECT_EQ(out, listEcho(2, {kNoJournal, "Can't delete gone.ini", "Can't delete none.ini"},
                            "Deleted 0 useless INI files"));
    EXPECT_EQ(card.snapshot(), before);
}

}  // namespace
