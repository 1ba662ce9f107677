// Find missing icons on sample cards: the line appended to each INI file of
// a table of cases (quoting, CR LF, binary bytes, icons named already, FAT's
// letter case), the same lines in a dry run that changes nothing, image
// names that break the line, a card mounted read-only or full (the file left
// as it was), and what was removed after the listing skipped.
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "support/task_rig.h"

namespace {

using namespace taskrig;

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

}  // namespace
