// Which image is a program's icon, as Find missing icons picks it: only an
// image that passes the icon test, so that a line once appended is never
// appended again, and never an image of another program.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/task_rig.h"

namespace {

using namespace taskrig;

// An image is picked only when it passes the same test as an existing icon,
// so a line once appended is never appended again: a link to nothing named
// like an image, an image the user may not read.
TEST_F(TaskTest, IconsPickOnlyImagesThatPassTheIconTest) {
    SKIP_ON_FAT(card, "holds no links or permissions");
    card.gameFile("d/d.gpe", "program");
    ASSERT_EQ(symlink("nowhere.png", card.game("d/a.png").c_str()), 0);
    card.gameFile("d/b.png", "image");
    card.gameFile("u/u.gpe", "program");
    card.gameFile("u/u.png", "image");
    card.gameFile("u/v.png", "image");
    card.gameFiles({{"d.ini", "path=\"/d/d.gpe\"\n"}, {"u.ini", "path=\"/u/u.gpe\"\n"}});
    giveToOtherUser(card);
    chmod(card.game("u/u.png").c_str(), 0);
    std::string out;
    if (!runAsOtherUser(iconsTask, &out)) GTEST_SKIP() << "cannot run as another user";
    EXPECT_EQ(out, listEcho(2, {"Updated d.ini - /d/b.png", "Updated u.ini - /u/v.png"},
                            "Found 2 icons"));
    ASSERT_TRUE(runAsOtherUser(iconsTask, &out));
    EXPECT_EQ(out, listEcho(2, {}, "Found 0 icons")) << "nothing to append a second time";
}

// The first image of a folder serves only a program alone in it, and an
// image named after another program of the folder is never taken: loose
// programs in the game folder get none of each other's images, and in a
// folder of two programs neither gets the other's; a program alone in its
// folder keeps the folder's first image (Tyr/icon.png for opentyrian).
TEST_F(TaskTest, IconsNeverTakeAnotherProgramsImage) {
    card.gameFiles({{"snake.gpe", "program"},
                    {"puzzle.gpe", "program"},
                    {"puzzle.png", "image"},
                    {"two/one.gpe", "program"},
                    {"two/two.gpe", "program"},
                    {"two/two.png", "image"},
                    {"two/zz.png", "image"},
                    {"Tyr/opentyrian.gpe", "program"},
                    {"Tyr/icon.png", "image"},
                    {"one.ini", "path=\"/two/one.gpe\"\n"},
                    {"snake.ini", "path=\"/snake.gpe\"\n"},
                    {"tyr.ini", "path=\"/Tyr/opentyrian.gpe\"\n"}});
    EXPECT_EQ(runTask(iconsTask).out,
              listEcho(3, {"Updated tyr.ini - /Tyr/icon.png"}, "Found 1 icons"));
}

}  // namespace
