// The failures a dry run foresees, each against the real run: a card that
// fills up while INI files are written (a full card under an icon line is in
// test_task_icons.cpp), and a sticky game folder in which another user's
// file may not be deleted.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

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

}  // namespace
