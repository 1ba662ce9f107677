// A plan's step texts as its dry run shows them: a change's four texts
// written into one block (parts joined, an absent text left null, each
// ending where it should), and line steps formatted once whatever their
// length, around the short buffer's size too.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "plan.h"

namespace {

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
