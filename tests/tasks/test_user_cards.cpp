// The tasks on cards as users have them: the card reached through links at
// any level of the prefix or inside a location (running Make INI files
// twice never writes a second INI file for a program), letter case as the
// card's file system sees it, names a FAT card refuses, cards given one at
// a time (what the PC cannot see is kept and said so), and the sync that
// makes a real run durable.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "support/task_rig.h"
#include "task_steps.h"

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
            startPath = &location;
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
    task_make(startPath, dryRun, report);
    return task_make(startPath, dryRun, report);
}

TEST_F(TaskTest, MakeTwiceThroughAMountPoint) {
    SKIP_ON_FAT(card, "holds no symbolic links");
    linkedCard(card);
    startPath = &locations[LOCATION_SD];
    std::string out, left;
    if (!runIsolated(makeTwice, card, bindTheSdCard, &out, &left, 0))
        GTEST_SKIP() << "no private mounts here";
    EXPECT_NE(out.find("Wrote /mnt/sd/game/b.ini\n"), std::string::npos) << out;
    const std::string end = "Done!\nWrote 0 INI files\n";
    EXPECT_EQ(out.substr(out.size() - end.size()), end) << out;
}

// ---- Letter case ------------------------------------------------------------------

// An INI file names its program in other letters than the card holds. On
// FAT, which ignores letter case, the program is known in all three tasks;
// elsewhere the two spellings are two files.
TEST_F(TaskTest, LetterCaseCountsAsTheCardsFileSystemSeesIt) {
    card.gameFile("snake.ini", "path=\"/snake/snake.gpe\"\n");
    card.gameFile("Snake/Snake.gpe", "program");
    card.gameFile("Snake/SNAKE.PNG", "image");
    const TaskRun make = runTask(makeTask);
    const TaskRun icons = runTask(iconsTask);
    const TaskRun remove = runTask(deleteTask);
    if (card.fat) {
        EXPECT_EQ(make.out, makeEcho(1, {}, 0));
        EXPECT_EQ(icons.out,
                  listEcho(1, {"Updated snake.ini - /snake/snake.png"}, "Found 1 icons"));
        EXPECT_EQ(remove.out, listEcho(1, {}, "Deleted 0 useless INI files"));
    } else {
        EXPECT_EQ(make.out, makeEcho(0, {"Wrote /mnt/sd/game/Snake.ini"}, 1));
        EXPECT_EQ(icons.out, listEcho(2, {}, "Found 0 icons"));
        EXPECT_EQ(remove.out, listEcho(2, {"Deleted snake.ini"}, "Deleted 1 useless INI files"));
    }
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

// ---- Names FAT refuses ------------------------------------------------------------

// A program whose INI name a FAT card cannot hold is reported, in both modes,
// and nothing is written, also on a card that could hold it.
TEST_F(TaskTest, NamesFatRefusesAreReportedNotWritten) {
    SKIP_ON_FAT(card, "holds no such program names either");
    const char* names[] = {"a*b", "a:b", "a<b", "a>b", "a?b", "a\\b", "a|b"};
    Lines lines;
    for (const char* name : names) {
        card.gameFile(std::string("refused/") + name + ".gpe", "program");
        lines.push_back(std::string("Can't write /mnt/sd/game/") + name + ".ini");
    }
    std::sort(lines.begin(), lines.end());
    const auto before = card.snapshot();
    const TaskRun run = runTask(makeTask);
    EXPECT_EQ(run.out, makeEcho(0, lines, 0));
    EXPECT_EQ(card.snapshot(), before);
}

// ---- Cards given one at a time -----------------------------------------------------

// A card reader shows the SD card alone (--sd): what lies on the internal
// memory or elsewhere on the device cannot be checked, so it is kept and
// said so; a folder beside the card on the PC is never taken for it.
class OneCardTest : public TaskTest {
protected:
    void SetUp() override {
        TaskTest::SetUp();
        if (IsSkipped()) return;
        configure(card.at("mnt/sd").c_str(), nullptr);
    }
    void configure(const char* sd, const char* nand) {
        char message[512];
        ASSERT_EQ(card_configure(nullptr, sd, nand, message, sizeof message), 1) << message;
    }
};

TEST_F(OneCardTest, WhatThePcCannotSeeIsKeptAndSaidSo) {
    card.gameFiles({{"gone.ini", "path=\"/gone.gpe\"\n"},
                    {"kept.ini", "path=\"/kept/k.gpe\"\n"},
                    {"kept/k.gpe", "program"},
                    {"nand.ini", "path=\"/../game/../../nand/x/x.gpe\"\n"},
                    {"system.ini", "path=\"/../../../usr/bin/x.gpe\"\n"}});
    // Beside the card on the PC, where the internal memory would be if
    // "/mnt/sd/game/../.." were taken on the PC: never looked at.
    card.file("mnt/nand/x/x.gpe", "program");
    card.file("nand/x/x.gpe", "program");
    card.file("mnt/nand/x/x.png", "image");
    const Lines kept = {"Kept nand.ini: can't see /mnt/nand/x/x.gpe",
                        "Kept system.ini: can't see /usr/bin/x.gpe"};
    const auto before = card.snapshot();
    dryRun = 1;
    EXPECT_EQ(runTask(deleteTask).out,
              listEcho(4, {"Deleted gone.ini", kept[0], kept[1]}, "Deleted 1 useless INI files"));
    EXPECT_EQ(card.snapshot(), before);
    dryRun = 0;
    TaskRun run = runTask(deleteTask);
    EXPECT_EQ(run.out,
              listEcho(4, {"Deleted gone.ini", kept[0], kept[1]}, "Deleted 1 useless INI files"));
    EXPECT_EQ(run.lines[3].first, LineKind::Normal) << "keeping is no failure";
    EXPECT_EQ(card.gameBytes("nand.ini"), "path=\"/../game/../../nand/x/x.gpe\"\n");

    EXPECT_EQ(runTask(iconsTask).out, listEcho(3,
                                               {"Skipped nand.ini: can't see /mnt/nand/x/x.gpe",
                                                "Skipped system.ini: can't see /usr/bin/x.gpe"},
                                               "Found 0 icons"));
}

TEST_F(OneCardTest, MakeInTheInternalMemoryNeedsIt) {
    card.file("mnt/nand/n.gpe", "program");
    startPath = &locations[LOCATION_NAND];
    TaskRun run = runTask(makeTask);
    EXPECT_EQ(run.out, makeEcho(0, {"Can't search /mnt/nand: --nand not given"}, 0));
    EXPECT_EQ(run.lines[2].first, LineKind::Error);
    // Given, it is searched, and the INI file holds the device's own path.
    configure(card.at("mnt/sd").c_str(), card.at("mnt/nand").c_str());
    EXPECT_EQ(runTask(makeTask).out, makeEcho(0, {"Wrote /mnt/sd/game/n.ini"}, 1));
    EXPECT_EQ(card.gameBytes("n.ini"), iniBytes("n", "/../../nand/n.gpe", "/../../nand/n.png"));
}

TEST_F(OneCardTest, TheInternalMemoryAloneHasNoGameFolder) {
    configure(nullptr, card.at("mnt/nand").c_str());
    for (TaskCall task : {makeTask, iconsTask, deleteTask}) {
        const TaskRun run = runTask(task);
        ASSERT_GE(run.lines.size(), 2u);
        EXPECT_EQ(run.lines[1],
                  std::make_pair(LineKind::Error,
                                 std::string("Can't find /mnt/sd/game: --sd not given")));
    }
}

// ---- Durable writes -----------------------------------------------------------------

int32_t syncCalls = 0;
int32_t syncResult = 0;
int32_t syncError = 0;  // the errno of a failing sync
int countedSync(int) {
    syncCalls++;
    if (syncResult != 0) errno = syncError;
    return syncResult;
}

class SyncTest : public TaskTest {
protected:
    void SetUp() override {
        TaskTest::SetUp();
        syncCalls = 0;
        syncResult = 0;
        syncError = EIO;
        task_setSync(countedSync);
    }
    void TearDown() override {
        task_setSync(nullptr);
        TaskTest::TearDown();
    }
};

// A real run that changed the card syncs it once, before "Done!"; a dry run
// or a run that changed nothing does not.
TEST_F(SyncTest, ARealRunThatChangedTheCardSyncsItOnce) {
    card.gameFiles(
        {{"a.gpe", "program"}, {"gone.ini", "path=\"/gone.gpe\"\n"}, {"a/a.png", "image"}});
    struct SyncCase {
        TaskCall task;
        int32_t dry;
        int32_t syncs;
    };
    const SyncCase cases[] = {{makeTask, 1, 0},   {makeTask, 0, 1},   {makeTask, 0, 0},
                              {deleteTask, 1, 0}, {deleteTask, 0, 1}, {deleteTask, 0, 0}};
    for (const SyncCase& c : cases) {
        dryRun = c.dry;
        syncCalls = 0;
        runOnce(c.task);
        EXPECT_EQ(syncCalls, c.syncs);
    }
}

// A sync that fails is reported as a failure, before "Done!".
TEST_F(SyncTest, ASyncThatFailsIsReported) {
    card.gameFile("a.gpe", "program");
    syncResult = -1;
    dryRun = 0;
    const TaskRun run = runOnce(makeTask);
    EXPECT_EQ(run.out,
              makeEcho(0, {"Wrote /mnt/sd/game/a.ini", "Can't save the changes on the card"}, 1));
}

// A kernel without syncfs (before 2.6.39, as the Wiz's 2.6.24) answers
// ENOSYS: the whole system is synced instead, and the run reports no
// failure.
TEST_F(SyncTest, AKernelWithoutSyncfsIsSyncedWhole) {
    card.gameFile("a.gpe", "program");
    syncResult = -1;
    syncError = ENOSYS;
    dryRun = 0;
    const TaskRun run = runOnce(makeTask);
    EXPECT_EQ(syncCalls, 1);
    EXPECT_EQ(run.out, makeEcho(0, {"Wrote /mnt/sd/game/a.ini"}, 1));
}

}  // namespace
