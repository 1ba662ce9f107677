// Where the device's folders are on this machine: INI values resolved to
// device paths as the device resolves them, device paths taken onto the
// root folder or the cards' own folders (and what stays unseen), the root
// made canonical, links to absolute paths taken as the device's, and
// folders that cannot be used refused with a message (an SD card folder
// without its game folder, an empty name); and the tasks on cards given one
// at a time (what the PC cannot see is kept and said so).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "card.h"
#include "support/scratch_dir.h"
#include "support/task_rig.h"

namespace {

std::string owned(char* text) {
    std::string copy = text != nullptr ? text : "(unseen)";
    free(text);
    return copy;
}

TEST(Card, ValuesResolveAsOnTheDevice) {
    struct ValueCase {
        const char* value;
        const char* devicePath;
    };
    const ValueCase cases[] = {
        {"foo/foo.gpe", "/mnt/sd/game/foo/foo.gpe"},
        {"/foo/foo.gpe", "/mnt/sd/game/foo/foo.gpe"},  // the doubled slash is one
        {"//kept//k.gpe", "/mnt/sd/game/kept/k.gpe"},
        {"./a/./b.gpe", "/mnt/sd/game/a/b.gpe"},
        {"/../apps/x.gpe", "/mnt/sd/apps/x.gpe"},
        {"/../../nand/x/x.gpe", "/mnt/nand/x/x.gpe"},
        {"/../game/../../nand/x.gpe", "/mnt/nand/x.gpe"},
        {"a/../../../../../../etc/x", "/etc/x"},  // never above the root
        {"..", "/mnt/sd"},
        {"", "/mnt/sd/game"},
    };
    for (const ValueCase& c : cases)
        EXPECT_EQ(owned(card_valueDevicePath(c.value)), c.devicePath) << c.value;
}

class CardFolders : public ScratchDirTest {
protected:
    CardFolders() : ScratchDirTest("kestrom_card_folders") {}
    void TearDown() override {
        configure(nullptr, nullptr, nullptr);
        ScratchDirTest::TearDown();
    }
    int32_t configure(const char* root, const char* sd, const char* nand) {
        return card_configure(root, sd, nand, message, sizeof message);
    }
    std::string folder(const std::string& name) {
        const std::string path = dir + "/" + name;
        mkdir(path.c_str(), 0755);
        return path;
    }
    // A folder that stands for an SD card: it holds the game folder.
    std::string card(const std::string& name) {
        const std::string path = folder(name);
        folder(name + "/game");
        return path;
    }
    char message[512] = "";
};

TEST_F(CardFolders, EachConfigurationTakesDevicePathsWhereTheyAre) {
    const std::string root = folder("root"), sd = card("sd"), nand = folder("nand");
    struct Setup {
        const char* name;
        const char* root;
        const char* sd;
        const char* nand;
        // Where these device paths are: the game folder, the NAND, elsewhere.
        std::string game, onNand, elsewhere;
    };
    const Setup setups[] = {
        {"the device", nullptr, nullptr, nullptr, "/mnt/sd/game", "/mnt/nand/x", "/usr/x"},
        {"a root", root.c_str(), nullptr, nullptr, root + "/mnt/sd/game", root + "/mnt/nand/x",
         root + "/usr/x"},
        {"the SD card alone", nullptr, sd.c_str(), nullptr, sd + "/game", "(unseen)", "(unseen)"},
        {"both cards", nullptr, sd.c_str(), nand.c_str(), sd + "/game", nand + "/x", "(unseen)"},
        {"the NAND alone", nullptr, nullptr, nand.c_str(), "(unseen)", nand + "/x", "(unseen)"},
        {"a root and a card", root.c_str(), sd.c_str(), nullptr, sd + "/game", root + "/mnt/nand/x",
         root + "/usr/x"},
        {"an empty root", "", nullptr, nullptr, "/mnt/sd/game", "/mnt/nand/x", "/usr/x"},
    };
    for (const Setup& s : setups) {
        ASSERT_EQ(configure(s.root, s.sd, s.nand), 1) << s.name << ": " << message;
        EXPECT_EQ(owned(card_onPc("/mnt/sd/game")), s.game) << s.name;
        EXPECT_EQ(owned(card_onPc("/mnt/nand/x")), s.onNand) << s.name;
        EXPECT_EQ(owned(card_onPc("/usr/x")), s.elsewhere) << s.name;
    }
    // Not on a card: a folder whose name only starts like one.
    ASSERT_EQ(configure(nullptr, sd.c_str(), nullptr), 1);
    EXPECT_EQ(owned(card_onPc("/mnt/sdx/a")), "(unseen)");
    EXPECT_EQ(owned(card_onPc("/mnt/sd")), sd);
}

TEST_F(CardFolders, TheRootIsCanonicalAndCardsAreUsedAsGiven) {
    const std::string real = folder("real");
    ASSERT_EQ(symlink("real", (dir + "/link").c_str()), 0);
    char* canonical = realpath(real.c_str(), nullptr);
    const std::string given[] = {dir + "/link", dir + "/link/", real + "//", real + "/../real"};
    for (const std::string& root : given) {
        ASSERT_EQ(configure(root.c_str(), nullptr, nullptr), 1) << root;
        EXPECT_EQ(owned(card_onPc("/mnt/sd")), std::string(canonical) + "/mnt/sd") << root;
    }
    ASSERT_EQ(configure("/", nullptr, nullptr), 1);
    EXPECT_EQ(owned(card_onPc("/mnt/sd")), "/mnt/sd") << "the file system root adds nothing";
    folder("real/game");
    ASSERT_EQ(configure(nullptr, (dir + "/link/").c_str(), nullptr), 1);
    EXPECT_EQ(owned(card_onPc("/mnt/sd/game")), dir + "/link/game");
    free(canonical);
}

TEST_F(CardFolders, AFolderThatCannotBeUsedIsRefusedAndNothingChanges) {
    const std::string sd = card("sd");
    const std::string bare = folder("bare");
    const std::string game = card("card") + "/game";
    const std::string named = folder("named");
    const std::string holding = folder("named/x");  // holds an INI file
    FILE* ini = fopen((holding + "/a.INI").c_str(), "w");
    fclose(ini);
    const std::string file = dir + "/file";
    FILE* out = fopen(file.c_str(), "w");
    fclose(out);
    ASSERT_EQ(configure(nullptr, sd.c_str(), nullptr), 1);
    struct Refusal {
        const char* root;
        const char* sd;
        const char* nand;
        std::string message;
    };
    const std::string missing = dir + "/missing";
    const Refusal refusals[] = {
        {missing.c_str(), nullptr, nullptr, "KESTROM_ROOT " + missing + " does not exist"},
        {nullptr, missing.c_str(), nullptr, "--sd " + missing + " does not exist"},
        {nullptr, nullptr, file.c_str(), "--nand " + file + " is not a folder"},
        {file.c_str(), sd.c_str(), nullptr, "KESTROM_ROOT " + file + " is not a folder"},
        {nullptr, "", nullptr, "--sd names no folder (an empty name)"},
        {nullptr, nullptr, "", "--nand names no folder (an empty name)"},
        {nullptr, bare.c_str(), nullptr,
         "--sd " + bare + " holds no game folder (" + bare + "/game): --sd names the card's root"},
        // The game folder named instead of the card's root: by its name,
        // or by the INI files it holds.
        {nullptr, game.c_str(), nullptr,
         "--sd " + game + " holds no game folder (" + game + "/game): --sd names the card's " +
             "root; " + game + " looks like the game folder itself, so the card's root is likely " +
             dir + "/card"},
        {nullptr, holding.c_str(), nullptr,
         "--sd " + holding + " holds no game folder (" + holding +
             "/game): --sd names the card's root; " + holding +
             " looks like the game folder itself, so the card's root is likely " + named},
    };
    for (const Refusal& r : refusals) {
        EXPECT_EQ(configure(r.root, r.sd, r.nand), 0);
        EXPECT_EQ(std::string(message), r.message);
        EXPECT_EQ(owned(card_onPc("/mnt/sd/game")), sd + "/game") << "the folders stay";
    }
}

// A link to an absolute path on the device's tree leads to the device's
// path: under a root, where the root holds it (or the card given for it);
// a target with nothing there is a folder of this PC, taken as it is. On
// the device itself the target is used as it is.
TEST_F(CardFolders, LinksToAbsolutePathsLeadWhereTheDeviceLooks) {
    const std::string root = folder("root");
    folder("root/mnt");
    folder("root/mnt/nand");
    folder("root/mnt/nand/games");
    const std::string nand = folder("nand");
    folder("nand/games");
    struct LinkCase {
        const char* root;
        const char* nand;
        std::string target, leadsTo;
    };
    const LinkCase cases[] = {
        {root.c_str(), nullptr, "/mnt/nand/games", root + "/mnt/nand/games"},
        {root.c_str(), nullptr, "/mnt/nand/../nand/games/", root + "/mnt/nand/games"},
        {root.c_str(), nand.c_str(), "/mnt/nand/games", nand + "/games"},
        {root.c_str(), nullptr, dir + "/nand", dir + "/nand"},  // nothing at its device place
        {nullptr, nand.c_str(), "/mnt/nand/games", nand + "/games"},
        {nullptr, nand.c_str(), "/usr/games", "/usr/games"},  // unseen: the PC's own
        {nullptr, nullptr, "/mnt/nand/games", "/mnt/nand/games"},
    };
    for (const LinkCase& c : cases) {
        ASSERT_EQ(configure(c.root, nullptr, c.nand), 1) << message;
        EXPECT_EQ(owned(card_linkOnPc(c.target.c_str())), c.leadsTo) << c.target;
    }
}

using namespace taskrig;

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
    settings().dryRun = 1;
    EXPECT_EQ(runTask(deleteTask).out,
              listEcho(4, {"Deleted gone.ini", kept[0], kept[1]}, "Deleted 1 useless INI files"));
    EXPECT_EQ(card.snapshot(), before);
    settings().dryRun = 0;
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
    useLocation(LOCATION_NAND);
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

}  // namespace
