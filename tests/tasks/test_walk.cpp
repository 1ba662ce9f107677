// The folders the tasks walk and list, when they fail under them: a game
// folder that may be entered but not listed, a file in place of a folder, a
// folder removed during the walk, and a folder of 50,000 entries. Each run
// reaches its summary line, reports what it could not do and changes
// nothing but the files it means to write, append to or delete.
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>

#include "support/task_rig.h"

namespace {

using namespace taskrig;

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
