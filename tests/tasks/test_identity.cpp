// Which file a path names, as the tasks meet it on cards as users have
// them: the card reached through links at any level of the prefix or inside
// a location and through mount points (running Make INI files twice never
// writes a second INI file for a program), letter case as the card's file
// system sees it, programs that exist but may not be read, and links, bind
// mounts and second names inside the card; and a path given in other
// letters than the card holds found in the folders' own letters.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "identity.h"
#include "support/scratch_dir.h"
#include "support/task_rig.h"

namespace {

using namespace taskrig;

// ---- Links and mount points -----------------------------------------------------

// Programs in each location, with links to folders inside the locations:
// the game folder reaches into apps/, apps/ back into the game folder, and
// the NAND into the card.
void linkedCard(const Card& card) {
    for (const char* program : {"mnt/sd/game/a/a.gpe", "mnt/sd/game/b.gpe", "mnt/sd/apps/x/x.gpe",
                                "mnt/sd/apps/y.gpe", "mnt/nand/emu/n.gpe", "mnt/nand/top.gpe"})
        card.file(program, "program");
    card.file("mnt/sd/game/old.ini", iniBytes("a", "/a/a.gpe", "/a/a.png"));
    symlink("../apps/x", card.at("mnt/sd/game/linked").c_str());
    symlink("../game", card.at("mnt/sd/apps/back").c_str());
    symlink("../sd/apps", card.at("mnt/nand/apps").c_str());
}

// Replaces the folder at `level` of the card by a link to where it moves.
void moveBehindLink(const Card& card, const std::string& level, int32_t n) {
    const std::string moved = card.base + "/moved" + std::to_string(n);
    ASSERT_EQ(rename(card.at(level).c_str(), moved.c_str()), 0) << level;
    ASSERT_EQ(symlink(moved.c_str(), card.at(level).c_str()), 0) << level;
}

// Every location, with links at each level of the prefix: after a real run
// of Make INI files, a second real run finds every program known.
TEST_F(TaskTest, MakeTwiceWritesNothingTheSecondTimeWhateverLinksTheCardHas) {
    SKIP_ON_FAT(card, "holds no symbolic links");
    const std::vector<std::vector<std::string>> linkedLevels = {
        {}, {"mnt"}, {"mnt/sd"}, {"mnt/sd/game"}, {"mnt/nand"}, {"mnt", "mnt/sd", "mnt/sd/game"}};
    for (const std::vector<std::string>& levels : linkedLevels) {
        for (const Location& location : locations) {
            Card linked;
            linkedCard(linked);
            for (size_t i = 0; i < levels.size(); i++)
                moveBehindLink(linked, levels[i], static_cast<int32_t>(i));
            settings().location = &location;
            const std::string trace = std::string(location.root) + " with links at " +
                                      (levels.empty() ? "the root only" : levels.back());
            const TaskRun first = runTask(makeTask);
            EXPECT_GT(first.count, 0) << trace;
            const TaskRun second = runTask(makeTask);
            EXPECT_EQ(second.count, 0) << trace << "\n" << second.out;
        }
    }
}

// The card's folder is a mount point of its own (a bind mount, as a card
// reader's mount is): the second run writes nothing.
int32_t bindTheSdCard(const Card& card) {
    const std::string elsewhere = card.base + "/mounted";
    mkdir(elsewhere.c_str(), 0755);
    if (mount(card.at("mnt/sd").c_str(), elsewhere.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return 0;
    useRoot(card.base + "/link");
    // The root's mnt/sd now leads to the mount through a link.
    const std::string sd = card.at("mnt/sd");
    return rename(sd.c_str(), (card.base + "/unmounted").c_str()) == 0 &&
           symlink(elsewhere.c_str(), sd.c_str()) == 0;
}

int32_t makeTwice(const Report* report) {
    task_make(settings().location, settings().dryRun, report);
    return task_make(settings().location, settings().dryRun, report);
}

TEST_F(TaskTest, MakeTwiceThroughAMountPoint) {
    SKIP_ON_FAT(card, "holds no symbolic links");
    linkedCard(card);
    useLocation(LOCATION_SD);
    std::string out, left;
    if (!runIsolated(makeTwice, card, bindTheSdCard, &out, &left, 0))
        GTEST_SKIP() << "no private mounts here";
    EXPECT_NE(out.find("Wrote /mnt/sd/game/b.ini\n"), std::string::npos) << out;
    const std::string end = "Done!\nWrote 0 INI files\n";
    EXPECT_EQ(out.substr(out.size() - end.size()), end) << out;
}

// ---- Letter case ------------------------------------------------------------------

// An INI file names its program in other letters than the card holds. The
// device, on FAT, finds the program: so does every task, also on a copy of
// the card on a file system that tells case apart. There Make INI files
// knows the program, and Delete unused INI files keeps the file and says
// where the program is; Find missing icons finds no folder /snake to look
// in, and leaves the file alone.
TEST_F(TaskTest, AProgramNamedInOtherLettersIsThereAsTheDeviceFindsIt) {
    card.gameFile("snake.ini", "path=\"/snake/snake.gpe\"\n");
    card.gameFile("Snake/Snake.gpe", "program");
    card.gameFile("Snake/SNAKE.PNG", "image");
    const TaskRun make = runTask(makeTask);
    const TaskRun icons = runTask(iconsTask);
    const TaskRun remove = runTask(deleteTask);
    EXPECT_EQ(make.out, makeEcho(1, {}, 0));
    if (card.fat) {
        EXPECT_EQ(icons.out,
                  listEcho(1, {"Updated snake.ini - /snake/snake.png"}, "Found 1 icons"));
        EXPECT_EQ(remove.out, listEcho(1, {}, "Deleted 0 useless INI files"));
    } else {
        EXPECT_EQ(icons.out, listEcho(1, {}, "Found 0 icons"));
        EXPECT_EQ(remove.out,
                  listEcho(1, {"Kept snake.ini: its program is there as /Snake/Snake.gpe"},
                           "Deleted 0 useless INI files"));
    }
    EXPECT_EQ(card.gameBytes("snake.ini"),
              "path=\"/snake/snake.gpe\"\n" +
                  std::string(card.fat ? "icon=\"//snake/snake.png\"\n" : ""));
}

// Two programs whose names differ only in case: two INI files where case
// counts, and on FAT the second takes the next free name (the dry run
// foresees it, see runTask).
TEST_F(TaskTest, ProgramsWhoseNamesDifferInCaseOnly) {
    card.gameFile("a/Foo.gpe", "program");
    card.gameFile("b/foo.gpe", "program");
    const std::string second = card.fat ? "Foo-1.ini" : "Foo.ini";
    EXPECT_EQ(runTask(makeTask).out,
              makeEcho(0, {"Wrote /mnt/sd/game/foo.ini", "Wrote /mnt/sd/game/" + second}, 2));
    EXPECT_EQ(runTask(makeTask).count, 0) << "a second run knows them";
}

// A FAT card whose game folder is stored as a short name in capitals, GAME,
// as FAT tools and firmwares often write it: a PC lists GAME, the device's
// kernel shows "game", and the path spells "game". The letter-case
// question, asked with a name the folder lists, finds FAT blind to case:
// the programs of the whole card are known by their INI files, and names
// that differ in case only are one.
TEST_F(TaskTest, AGameFolderStoredInCapitalsIsTheGameFolder) {
    if (!card.fat) GTEST_SKIP() << "the case needs a FAT card";
    ASSERT_EQ(rmdir(card.game("").c_str()), 0);
    ASSERT_EQ(mkdir(card.at("mnt/sd/GAME").c_str(), 0755), 0);
    card.file("mnt/sd/GAME/Snake/Snake.gpe", "program");
    card.file("mnt/sd/GAME/Snake.ini", iniBytes("Snake", "/Snake/Snake.gpe", "/Snake/Snake.png"));
    card.file("mnt/sd/GAME/A/Foo.gpe", "program");
    card.file("mnt/sd/GAME/B/foo.gpe", "program");
    useLocation(LOCATION_SD);
    EXPECT_EQ(runTask(makeTask).out,
              makeEcho(1, {"Wrote /mnt/sd/game/foo.ini", "Wrote /mnt/sd/game/Foo-1.ini"}, 2));
    EXPECT_EQ(runTask(makeTask).out, makeEcho(3, {}, 0)) << "a second run knows them all";
}

// The endings count in any letters, as the device (FAT) counts them, on
// every card: PACMAN.GPE is a program and FCEU.INI its INI file, so no
// second INI file is written for it (a second entry in the firmware menu).
// The new file's path spells the ending as every INI file does; on a card
// that tells case apart, Delete unused INI files keeps it, as the device
// finds its program.
TEST_F(TaskTest, EndingsInCapitalsCountAsTheDeviceCountsThem) {
    card.gameFile("PACMAN/PACMAN.GPE", "program");
    card.gameFile("FCEU/FCEU.GPE", "program");
    card.gameFile("FCEU.INI", "[info]\npath=\"/FCEU/FCEU.GPE\"\n");
    EXPECT_EQ(runTask(makeTask).out, makeEcho(1, {"Wrote /mnt/sd/game/PACMAN.ini"}, 1));
    EXPECT_EQ(card.gameBytes("PACMAN.ini"),
              iniBytes("PACMAN", "/PACMAN/PACMAN.gpe", "/PACMAN/PACMAN.png"));
    EXPECT_EQ(runTask(makeTask).out, makeEcho(2, {}, 0));
    if (!card.fat) {
        EXPECT_EQ(runTask(deleteTask).out,
                  listEcho(1, {"Kept PACMAN.ini: its program is there as /PACMAN/PACMAN.GPE"},
                           "Deleted 0 useless INI files"));
    }
}

// The game folder is a FAT file system of its own (a mount point) on a
// card that heeds case: inside it, names are asked of FAT, and a dry run
// foresees the names a real run gives (runTask).
TEST_F(TaskTest, AGameFolderThatIsAFatMountPoint) {
    SKIP_ON_FAT(card, "is FAT already");
    if (!fatMissing().empty()) GTEST_SKIP() << "no FAT card: " << fatMissing();
    FatMount game;
    if (!game.mountAt(card.base + "/game.img", card.game(""))) GTEST_SKIP() << "no mount";
    card.gameFile("A/Foo.gpe", "program");
    card.gameFile("B/foo.gpe", "program");
    card.gameFile("C/Bar.gpe", "program");
    card.gameFile("bar.ini", "path=\"/c/bar.gpe\"\n");
    EXPECT_EQ(runTask(makeTask).out,
              makeEcho(1, {"Wrote /mnt/sd/game/foo.ini", "Wrote /mnt/sd/game/Foo-1.ini"}, 2));
    EXPECT_EQ(runTask(makeTask).count, 0) << "a second run knows them";
}

// ---- Programs that exist but may not be read --------------------------------------

// A program is there when its entry is there: one that another user may
// not read, or that lies in a folder the user may list but not enter, is
// still the program of its INI file. Make counts the file as good and
// writes no second one, Delete keeps it.
TEST_F(TaskTest, AProgramThatMayNotBeReadIsThere) {
    SKIP_ON_FAT(card, "has no owners or permissions");
    card.gameFile("A/a.gpe", "program");
    card.gameFile("B/b.gpe", "program");
    card.gameFile("a.ini", "path=\"A/a.gpe\"\n");
    card.gameFile("b.ini", "path=\"B/b.gpe\"\n");
    giveToOtherUser(card);
    chmod(card.game("A/a.gpe").c_str(), 0);
    chmod(card.game("B").c_str(), 0444);  // listed, not entered
    std::string out;
    for (TaskCall task : {makeTask, makeTask}) {
        if (!runAsOtherUser(task, &out)) GTEST_SKIP() << "cannot run as another user";
        EXPECT_EQ(out, makeEcho(2, {}, 0));
    }
    if (!runAsOtherUser(deleteTask, &out)) GTEST_SKIP() << "cannot run as another user";
    EXPECT_EQ(out, listEcho(2, {}, "Deleted 0 useless INI files"));
    EXPECT_EQ(card.gameBytes("a.ini"), "path=\"A/a.gpe\"\n");
}

// Where a folder on the way to a program may not even be listed, the
// program cannot be looked for: its INI file is kept and said so.
TEST_F(TaskTest, AProgramBehindAFolderThatMayNotBeListedIsKept) {
    SKIP_ON_FAT(card, "has no owners or permissions");
    card.gameFile("C/D/c.gpe", "program");
    card.gameFile("c.ini", "path=\"C/D/c.gpe\"\n");
    giveToOtherUser(card);
    chmod(card.game("C").c_str(), 0444);
    std::string out;
    if (!runAsOtherUser(deleteTask, &out)) GTEST_SKIP() << "cannot run as another user";
    EXPECT_EQ(out, listEcho(1, {"Kept c.ini: can't see /mnt/sd/game/C/D/c.gpe"},
                            "Deleted 0 useless INI files"));
}

// ---- Links and mounts inside the card ---------------------------------------------

// Under a root, a link to an absolute path means the device's path: the
// device follows /usr/games -> /mnt/nand/games into its internal memory, so
// the program there is x.ini's, wherever the PC's own /mnt/nand leads.
TEST_F(TaskTest, AnAbsoluteLinkUnderTheRootLeadsWhereTheDeviceLooks) {
    SKIP_ON_FAT(card, "holds no symbolic links");
    card.file("mnt/nand/games/x.gpe", "program");
    card.file("mnt/nand/games/x.png", "image");
    card.dir("usr");
    ASSERT_EQ(symlink("/mnt/nand/games", card.at("usr/games").c_str()), 0);
    card.gameFile("x.ini", "path=\"/../../../usr/games/x.gpe\"\n");
    EXPECT_EQ(runTask(deleteTask).out, listEcho(1, {}, "Deleted 0 useless INI files"));
    useLocation(LOCATION_NAND);
    EXPECT_EQ(runTask(makeTask).out, makeEcho(1, {}, 0));
    EXPECT_EQ(runTask(iconsTask).out,
              listEcho(1, {"Updated x.ini - /../../../usr/games/x.png"}, "Found 1 icons"));
}

// A folder of the card bound to a second place inside it (a bind mount):
// the walk meets the program first through the second place, and knows it
// by its file all the same, so no second INI file is written.
int32_t bindInsideTheCard(const Card& card) {
    mkdir(card.at("mnt/sd/zz").c_str(), 0755);
    return mount(card.game("A").c_str(), card.at("mnt/sd/zz").c_str(), nullptr, MS_BIND, nullptr) ==
           0;
}

TEST_F(TaskTest, AProgramReachedThroughABindMountIsKnown) {
    SKIP_ON_FAT(card, "is left out: a bind mount of the card's own folder is enough");
    card.gameFile("A/a.gpe", "program");
    card.gameFile("a.ini", iniBytes("a", "/A/a.gpe", "/A/a.png"));
    useLocation(LOCATION_SD);
    std::string out, left;
    if (!runIsolated(makeTask, card, bindInsideTheCard, &out, &left))
        GTEST_SKIP() << "no private mounts here";
    EXPECT_EQ(out, makeEcho(1, {}, 0));
    EXPECT_EQ(left.find("a-1.ini"), std::string::npos) << left;
}

// Two names of one INI file (a hard link, or a link to it in the game
// folder): the icon line is appended once, and the dry run foresees it.
TEST_F(TaskTest, TwoNamesOfOneIniFileGetOneIconLine) {
    SKIP_ON_FAT(card, "holds no links");
    card.gameFile("p/p.gpe", "program");
    card.gameFile("p/p.png", "image");
    card.gameFile("a.ini", "path=\"/p/p.gpe\"\n");
    ASSERT_EQ(link(card.game("a.ini").c_str(), card.game("b.ini").c_str()), 0);
    ASSERT_EQ(symlink("a.ini", card.game("c.ini").c_str()), 0);
    EXPECT_EQ(runTask(iconsTask).out, listEcho(3, {"Updated a.ini - /p/p.png"}, "Found 1 icons"));
    EXPECT_EQ(card.gameBytes("a.ini"), "path=\"/p/p.gpe\"\nicon=\"//p/p.png\"\n");
}

// An INI file that is a link to a file outside the game folder is never
// written through: nothing outside the game folder changes.
TEST_F(TaskTest, IconsNeverWriteOutsideTheGameFolder) {
    SKIP_ON_FAT(card, "holds no links");
    card.file("mnt/notes/n.txt", "path=\"/p/p.gpe\"\n");
    card.gameFile("p/p.gpe", "program");
    card.gameFile("p/p.png", "image");
    ASSERT_EQ(symlink("../../notes/n.txt", card.game("l.ini").c_str()), 0);
    EXPECT_EQ(runTask(iconsTask).out,
              listEcho(1, {"Skipped l.ini: it leads out of the game folder"}, "Found 0 icons"));
    EXPECT_EQ(readFile(card.at("mnt/notes/n.txt")), "path=\"/p/p.gpe\"\n");
}

// ---- A path in other letters ----------------------------------------------------

// Each missing name looked up among its folder's names, at the end, in the
// middle and right after the root; a name in no letters, an empty name and
// an entry that is no folder give none.
class SpelledTest : public ScratchDirTest {
protected:
    SpelledTest() : ScratchDirTest("identity") {}
};

TEST_F(SpelledTest, EachNameIsFoundInTheFoldersOwnLetters) {
    std::filesystem::create_directories(dir + "/Game/Emu");
    std::ofstream(dir + "/Game/Emu/Run.gpe") << "x";
    const std::string upper = "/TMP" + dir.substr(4);
    struct Case {
        std::string asked;
        std::string found;  // empty: none
    };
    const Case cases[] = {
        {dir + "/Game/Emu/Run.gpe", dir + "/Game/Emu/Run.gpe"},
        {dir + "/game/emu/RUN.GPE", dir + "/Game/Emu/Run.gpe"},
        {dir + "/GAME/Emu/run.gpe", dir + "/Game/Emu/Run.gpe"},
        {dir + "/Game//emu/run.gpe", dir + "/Game//Emu/Run.gpe"},
        {upper + "/game/emu/run.gpe", dir + "/Game/Emu/Run.gpe"},
        {"/" + upper + "/Game", dir + "/Game"},
        {dir + "/game/emu/walk.gpe", ""},
        {dir + "/nothing/emu/run.gpe", ""},
        {dir + "/game/emu/", ""},
        {dir + "/game/emu/run.gpe/x", ""},
    };
    // The root's own listing must show the scratch folder's first name for
    // the cases right after the root: under an emulator given a root of
    // its own (qemu -L), "/" lists that root instead.
    const int32_t rootListsTmp = std::filesystem::exists("/tmp") && [] {
        for (const auto& entry : std::filesystem::directory_iterator("/"))
            if (entry.path().filename() == "tmp") return 1;
        return 0;
    }();
    Identities identities = identity_make();
    for (const Case& c : cases) {
        if (!rootListsTmp && c.asked.rfind(dir, 0) != 0) continue;
        char* spelled = identity_spelledInAnyCase(&identities, c.asked.c_str());
        EXPECT_EQ(spelled != nullptr ? std::string(spelled) : std::string(), c.found) << c.asked;
        free(spelled);
    }
    identity_free(&identities);
}

}  // namespace
