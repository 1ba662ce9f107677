// A task's plan, shown by a dry run and carried out by a real run. Over a
// generated card of a few thousand files every task's dry run leaves every
// byte, name and modification time as it was, and reports the same lines as
// the real run on an identical card where nothing fails; and a dry run's
// plan carried out later is carried out as it was shown (a name taken since
// and a file changed since skipped and reported); and a plan's step texts
// as its dry run shows them: a change's four texts written into one block
// (parts joined, an absent text left null), and line steps formatted once
// whatever their length, around the short buffer's size too.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "plan.h"
#include "support/task_rig.h"
#include "support/undo_rig.h"

namespace {

using namespace taskrig;

// ---- Shown and carried out on identical cards ----------------------------

// A small fixed-seed generator: every card built from it is the same.
struct Generator {
    uint32_t state;
    uint32_t below(uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    }
};

// Where the generated programs live: card folder, and the same folder as
// seen from the game folder (the base of every INI value).
struct Area {
    const char* folder;
    const char* fromGame;
};
constexpr Area AREAS[] = {
    {"mnt/sd/game", ""}, {"mnt/sd/apps", "/../apps"}, {"mnt/nand/emu", "/../../nand/emu"}};

// The INI file written for a program, of one of the kinds a card holds:
// written by the tool, without icon, with CR LF ends, pointing at a missing
// program, without a path, or binary.
std::string iniFor(uint32_t kind, const std::string& program) {
    std::string icon = program.substr(0, program.size() - 4) + ".png";
    switch (kind) {
        case 0:
            return iniBytes("n", program, icon);
        case 1:
            return "[info]\npath=\"" + program + "\"\n";
        case 2:
            return "[info]\r\npath=\"" + program + "\"\r\nicon=\"/none.png\"";
        case 3:
            return "path=\"" + program + ".old\"\n";
        case 4:
            return "[info]\nname=\"nothing\"\n";
        default:
            return std::string("\xff\x01path=\0\x80", 9) + program;
    }
}

// About 1,200 programs (names repeat across folders), their images and INI
// files of every kind, and 1,500 other files.
void generateCard(const Card& card) {
    Generator random{20261222};
    // A FAT file system in user space is slow on big folders: a tenth of the
    // card there.
    const int32_t programs = fatCards() ? 120 : 1200, others = fatCards() ? 150 : 1500;
    for (int32_t i = 0; i < programs; i++) {
        const Area& area = AREAS[i % 3];
        std::string folder = "/f" + std::to_string(i % 97) + "/s" + std::to_string(i % 7);
        std::string name = "p" + std::to_string(i % 300);
        std::string program = folder + "/" + name + ".gpe";
        card.file(area.folder + program, "program " + std::to_string(i));
        uint32_t image = random.below(3);
        if (image == 1) card.file(area.folder + folder + "/" + name + ".png", "image");
        if (image == 2)
            card.file(area.folder + folder + "/shot" + std::to_string(i) + ".png", "image");
        uint32_t kind = random.below(8);
        if (kind < 6)
            card.gameFile("i" + std::to_string(i) + ".ini", iniFor(kind, area.fromGame + program));
    }
    for (int32_t i = 0; i < others; i++)
        card.file(std::string(AREAS[i % 3].folder) + "/f" + std::to_string(i % 89) + "/notes" +
                      std::to_string(i) + ".txt",
                  std::string(static_cast<size_t>(i % 50), 'n'));
}

Lines echoLines(const std::string& out) {
    Lines lines;
    for (size_t from = 0; from < out.size();) {
        size_t end = out.find('\n', from);
        lines.push_back(out.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

// The summary is the last line.
std::string summaryOf(const std::string& out) {
    Lines lines = echoLines(out);
    return lines.empty() ? "" : lines.back();
}

struct TaskCase {
    const char* name;
    TaskCall task;
    int32_t location;
};
constexpr TaskCase TASKS[] = {{"make in the game folder", makeTask, LOCATION_GAME},
                              {"make on the SD card", makeTask, LOCATION_SD},
                              {"make in the NAND", makeTask, LOCATION_NAND},
                              {"find missing icons", iconsTask, LOCATION_GAME},
                              {"delete unused INI files", deleteTask, LOCATION_GAME}};

TEST(DryRun, ChangesNothingAndCountsLikeTheRealRun) {
    for (const TaskCase& c : TASKS) {
        SCOPED_TRACE(c.name);
        useLocation(c.location);
        Card dry;
        generateCard(dry);
        Card real;
        generateCard(real);

        auto before = dry.snapshot(true);
        ASSERT_GT(before.size(), fatCards() ? 300u : 3000u);
        settings().dryRun = 1;
        useRoot(dry.base + "/link");
        std::string dryEcho = runTask(c.task).out;
        EXPECT_EQ(dry.snapshot(true), before);

        settings().dryRun = 0;
        useRoot(real.base + "/link");
        std::string realEcho = runTask(c.task).out;
        EXPECT_EQ(realEcho.find("Can't"), std::string::npos);
        EXPECT_NE(real.snapshot(), dry.snapshot()) << "the real run changed nothing";
        EXPECT_EQ(summaryOf(dryEcho), summaryOf(realEcho));
        // The dry run keeps the names it would have taken, so even programs
        // of one name are reported under the names the real run gives them.
        EXPECT_EQ(dryEcho, realEcho);
    }
    settings().dryRun = 1;
    useLocation(LOCATION_GAME);
}

// ---- A dry run's plan carried out later -----------------------------------

// A dry run's plan carried out later, as B on the finished screen does:
// exactly the changes shown, each checked again first. A name taken since
// and a file changed since are skipped and reported; the rest are made,
// with their journal.
TEST_F(UndoTest, ADryRunsPlanIsCarriedOutAsShown) {
    useLocation(LOCATION_SD);
    TaskRun shown, made;
    const Report showing = {recordLine, &shown}, making = {recordLine, &made};
    const Task* make = task_named("make");
    Plan* plan = make->plan(make, settings().location, &showing);
    plan_show(plan, &showing);
    EXPECT_EQ(shown.out,
              makeEcho(2, {"Wrote /mnt/sd/game/loose.ini", "Wrote /mnt/sd/game/c.ini"}, 2));
    card.gameFile("c.ini", "taken meanwhile");
    plan_carryOut(plan, &making);
    plan_free(plan);
    EXPECT_EQ(made.out, joined({"Wrote /mnt/sd/game/loose.ini", "Can't write /mnt/sd/game/c.ini",
                                "Done!", "Wrote 1 INI files"}));
    EXPECT_NE(made.withCauses.find("c.ini: File exists\n"), std::string::npos);
    EXPECT_EQ(card.gameBytes("c.ini"), "taken meanwhile");
    EXPECT_EQ(journals(card).size(), 1u);

    TaskRun iconsShown, iconsMade;
    const Report iconsShowing = {recordLine, &iconsShown}, iconsMaking = {recordLine, &iconsMade};
    const Task* icons = task_named("icons");
    plan = icons->plan(icons, nullptr, &iconsShowing);
    plan_show(plan, &iconsShowing);
    card.gameFile("a.ini", "[info]\npath=\"/a/a.gpe\"\n; edited meanwhile\n");
    plan_carryOut(plan, &iconsMaking);
    plan_free(plan);
    EXPECT_NE(iconsMade.withCauses.find("Can't update a.ini: changed since\n"), std::string::npos)
        << iconsMade.withCauses;
    EXPECT_EQ(card.gameBytes("a.ini"), "[info]\npath=\"/a/a.gpe\"\n; edited meanwhile\n");
}

// ---- The step texts ------------------------------------------------------------

struct Shown {
    LineKind kind;
    std::string text;
    std::string cause;
};

void keep(void* context, LineKind kind, const char* text, const char* cause) {
    static_cast<std::vector<Shown>*>(context)->push_back(
        {kind, text, cause != nullptr ? cause : "-"});
}

TEST(PlanTexts, EachTextHoldsItsPartsAndAnAbsentOneStaysNull) {
    Plan* plan = plan_make("delete", "Deleted %d INI files", "Would delete %d INI files");
    PlanStep* step = plan_addStep(plan, StepKind::Delete);
    plan_setTexts(step, {{{"Deleted ", "a", ".ini"}},
                         {{"Would delete ", "a.ini"}},
                         {{nullptr}},
                         {{"Can't delete ", "", "a.ini", "!"}}});
    EXPECT_STREQ(step->done, "Deleted a.ini");
    EXPECT_STREQ(step->preview, "Would delete a.ini");
    EXPECT_EQ(step->reason, nullptr);
    EXPECT_STREQ(step->failed, "Can't delete a.ini!");
    // Given again, the texts replace the first ones.
    plan_setTexts(step, {{{"Deleted b.ini"}}, {{""}}, {{"it names ", "no program"}}, {{"x"}}});
    EXPECT_STREQ(step->done, "Deleted b.ini");
    EXPECT_STREQ(step->preview, "");
    EXPECT_STREQ(step->reason, "it names no program");
    EXPECT_STREQ(step->failed, "x");
    plan_free(plan);
}

TEST(PlanTexts, LineStepsOfAnyLengthAreShownWhole) {
    Plan* plan = plan_make("icons", "Updated %d INI files", nullptr);
    const std::vector<size_t> lengths = {0, 1, 254, 255, 256, 257, 5000};
    for (const size_t length : lengths)
        plan_addLine(plan, LineKind::Normal, nullptr, "%s", std::string(length, 'n').c_str());
    plan_addLine(plan, LineKind::Error, "a cause", "Can't update %s (%d)", "x.ini", 7);
    plan_addFailure(plan, ENOENT, "Can't update %s", std::string(300, 'y').c_str());
    std::vector<Shown> shown;
    Report report = {keep, &shown};
    plan_show(plan, &report);
    plan_free(plan);
    ASSERT_EQ(shown.size(), lengths.size() + 4);
    for (size_t i = 0; i < lengths.size(); i++)
        EXPECT_EQ(shown[i].text, std::string(lengths[i], 'n')) << lengths[i];
    EXPECT_EQ(shown[lengths.size()].text, "Can't update x.ini (7)");
    EXPECT_EQ(shown[lengths.size()].cause, "a cause");
    EXPECT_EQ(shown[lengths.size() + 1].text, "Can't update " + std::string(300, 'y'));
    EXPECT_EQ(shown[lengths.size() + 1].cause, strerror(ENOENT));
    EXPECT_EQ(shown[lengths.size() + 2].text, "Done!");
    EXPECT_EQ(shown[lengths.size() + 3].text, "Updated 0 INI files");
}

}  // namespace
