// The undo journals' own rules, on the sample card of undo's tests: one file
// a run, written whole under its writing name before the first change, with
// its records and end line; the newest journals that can still be undone
// kept, undone ones pruned first; none for a dry run or a run that changed
// nothing. Journals found on a card and made by hand are kestrom-cli's tests
// (tests/cli/).
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "journal.h"
#include "support/journal_craft.h"
#include "support/task_rig.h"
#include "support/undo_rig.h"

namespace {

using namespace taskrig;

// One journal file a run, whatever the run changes, written whole under
// its writing name and then given its name: the bytes of every file
// deleted with their hash, mode, owner and time, and an end line with the
// count of records and the checksum.
TEST_F(UndoTest, OneJournalARunWrittenWholeUnderItsName) {
    runTask(deleteTask);
    std::vector<std::string> names = journals(card);
    ASSERT_EQ(names, std::vector<std::string>{"000001-delete.journal"});
    const std::string journal = readFile(card.at(kUndoFolder + "/" + names[0]));
    EXPECT_EQ(journal.rfind(craft::opening("delete"), 0), 0u) << journal;
    // An empty file's hash is FNV-1a's start.
    EXPECT_NE(journal.find("deleted 9 0 cbf29ce484222325 "), std::string::npos) << journal;
    const std::string gone = "[info]\nname=\"gone\"\npath=\"/gone/gone.gpe\"\n";
    EXPECT_NE(journal.find("\ngone.ini" + gone + "\n"), std::string::npos) << journal;
    const size_t end = journal.rfind("end ");
    EXPECT_EQ(journal.substr(end, 6), card.fat ? "end 2 " : "end 3 ");
    EXPECT_EQ(journal.size() - end, 6u + 16u + 1u) << "the end line closes the journal";
}

// The undo folder keeps the newest runs that can still be undone: runs
// that changed nothing (their every change refused) keep no journal and
// push none out, and undone journals are pruned first.
TEST_F(UndoTest, TheNewestJournalsThatCanBeUndoneAreKept) {
    SKIP_ON_FAT(card, "is slow at a run of this length; one folder card shows the rule");
    auto makeProgram = [&](int32_t run) {
        card.gameFile("p" + std::to_string(run) + ".gpe", "program");
        runOnce(makeTask);
    };
    for (int32_t run = 1; run <= 3; run++) makeProgram(run);
    undo();
    EXPECT_EQ(journals(card).back(), "000003-make.undone");
    unlink(card.game("p3.gpe").c_str());
    // A plan carried out once its every change no longer holds changes
    // nothing: it keeps no journal.
    for (int32_t run = 0; run < JOURNAL_KEPT + 1; run++) {
        card.gameFile("late.gpe", "program");
        const Task* make = task_named("make");
        TaskRun shown;
        const Report report = {recordLine, &shown};
        Plan* plan = make->plan(make, settings().location, &report);
        card.gameFile("late.ini", "taken meanwhile");
        EXPECT_EQ(plan_carryOut(plan, &report), 0);
        plan_free(plan);
        unlink(card.game("late.ini").c_str());
        unlink(card.game("late.gpe").c_str());
    }
    EXPECT_EQ(journals(card).size(), 3u) << "runs that changed nothing keep no journal";
    // One journal more than are kept: the undone one goes, not the oldest
    // run that can still be undone.
    for (int32_t run = 4; run <= JOURNAL_KEPT + 1; run++) makeProgram(run);
    std::vector<std::string> names = journals(card);
    ASSERT_EQ(static_cast<int32_t>(names.size()), JOURNAL_KEPT);
    EXPECT_EQ(names.front(), "000001-make.journal");
    EXPECT_EQ(std::count(names.begin(), names.end(), "000003-make.undone"), 0);
    makeProgram(JOURNAL_KEPT + 2);
    names = journals(card);
    ASSERT_EQ(static_cast<int32_t>(names.size()), JOURNAL_KEPT);
    EXPECT_EQ(names.front(), "000002-make.journal");
    EXPECT_EQ(names.back(), "0000" + std::to_string(JOURNAL_KEPT + 2) + "-make.journal");
}

// A dry run writes no journal; a real run that changes nothing writes none.
TEST_F(UndoTest, OnlyARealRunThatChangesTheCardKeepsAJournal) {
    settings().dryRun = 1;
    runOnce(makeTask);
    EXPECT_TRUE(journals(card).empty());
    settings().dryRun = 0;
    runOnce(makeTask);
    EXPECT_EQ(journals(card).size(), 1u);
    runOnce(makeTask);
    EXPECT_EQ(journals(card).size(), 1u) << "the second run changed nothing";
}

}  // namespace
