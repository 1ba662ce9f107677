// Undo last run on sample cards: each task's real run taken back byte for
// byte, a second undo finding nothing, runs taken back newest first, files
// changed since kept and reported, a run stopped at any change taken back
// as far as it got, a dry run's plan carried out later as it was shown (a
// change that no longer holds skipped), and the journal's own rules: one
// file a run, written whole before the first change, old and undone ones
// pruned, none for a run that changed nothing. Journals found on a card and
// made by hand are kestrom-cli's tests (tests/cli/).
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "journal.h"
#include "support/journal_craft.h"
#include "support/task_rig.h"

namespace {

using namespace taskrig;

// A card on which each task changes something: programs without an INI
// file, INI files without their icon line, INI files of programs gone
// (and, where links can be, a link to one).
void sampleCard(const Card& card) {
    card.gameFiles({
        {"loose.gpe", "program"},
        {"a/a.gpe", "program"},
        {"a/a.png", "image"},
        {"b/b.gpe", "program"},
        {"b/b.png", "image"},
        {"a.ini", "[info]\npath=\"/a/a.gpe\"\n"},
        {"b.ini", "[info]\r\npath=\"/b/b.gpe\""},
        {"gone.ini", "[info]\nname=\"gone\"\npath=\"/gone/gone.gpe\"\n"},
        {"empty.ini", ""},
    });
    card.file("mnt/sd/apps/c/c.gpe", "program");
    if (!card.fat) symlink("gone.ini", card.game("linked.ini").c_str());
}

struct UndoCase {
    const char* name;
    TaskCall task;
    int32_t location;
    int32_t changes;  // what the real run changes on the sample card
};

const UndoCase CASES[] = {
    {"make in the game folder", makeTask, LOCATION_GAME, 1},
    {"make on the SD card", makeTask, LOCATION_SD, 2},
    {"icons", iconsTask, LOCATION_GAME, 2},
    {"delete", deleteTask, LOCATION_GAME, 0},  // 2, or 3 with the link
};

int32_t changesOf(const UndoCase& c, const Card& card) {
    return c.task == deleteTask ? (card.fat ? 2 : 3) : c.changes;
}

std::string undoEcho(const std::string& taken, const Lines& middle, int32_t undone) {
    Lines all = {"Reading the undo journal"};
    if (!taken.empty()) all.push_back(taken);
    all.insert(all.end(), middle.begin(), middle.end());
    all.insert(all.end(), {"Done!", "Undid " + std::to_string(undone) + " changes"});
    return joined(all);
}

const std::string NOTHING = undoEcho("", {"Nothing to undo"}, 0);

// The journal files of the card's undo folder, sorted.
std::vector<std::string> journals(const Card& card) {
    std::vector<std::string> names;
    DIR* dir = opendir(card.at(kUndoFolder).c_str());
    if (dir == nullptr) return names;
    while (const struct dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

class UndoTest : public TaskTest {
protected:
    void SetUp() override {
        TaskTest::SetUp();
        if (IsSkipped()) return;
        sampleCard(card);
    }
    TaskRun undo() {
        const Location* before = settings().location;
        const TaskRun run = runTask(undoTask);
        settings().location = before;
        return run;
    }
};

// The files of a snapshot with their times, folders left out (a folder's
// time is that of its last change of entries).
std::map<std::string, std::string> fileTimes(const Card& card) {
    std::map<std::string, std::string> files = card.snapshot(true);
    for (auto it = files.begin(); it != files.end();)
        it = it->second.rfind("dir", 0) == 0 ? files.erase(it) : std::next(it);
    return files;
}

// Each task's real run, then undo: the card is as it was, byte for byte,
// each file with its modification time (a line cut off again, a deleted
// file written back); the undo's dry run said the same and changed nothing
// (runTask); the run's journal is marked undone, and a second undo finds
// nothing to undo.
TEST_F(UndoTest, EachTasksRunIsTakenBackByteForByte) {
    for (const UndoCase& c : CASES) {
        SCOPED_TRACE(c.name);
        Card fresh;
        sampleCard(fresh);
        // Times long past, which no run gives a file by itself.
        const struct timeval old[2] = {{978307200, 0}, {978307200, 0}};
        for (const auto& [rel, kind] : fresh.snapshot())
            if (kind.rfind("file", 0) == 0) lutimes(fresh.at(rel).c_str(), old);
        useLocation(c.location);
        const auto before = fileTimes(fresh);
        EXPECT_EQ(runTask(c.task).count, changesOf(c, fresh));
        EXPECT_NE(fileTimes(fresh), before);
        const TaskRun undone = undo();
        EXPECT_EQ(undone.count, changesOf(c, fresh)) << undone.out;
        EXPECT_EQ(fileTimes(fresh), before) << undone.out;
        const std::vector<std::string> names = journals(fresh);
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(names[0].substr(names[0].size() - 7), ".undone");
        EXPECT_EQ(undo().out, NOTHING);
    }
}

// The lines of an undo: what run it takes back, each change taken back.
TEST_F(UndoTest, ItsLinesSayWhatIsTakenBack) {
    useLocation(LOCATION_SD);
    runTask(makeTask);
    EXPECT_EQ(undo().out, undoEcho("Taking back: Make INI files (2 changes)",
                                   {"Removed loose.ini", "Removed c.ini"}, 2));
    runTask(iconsTask);
    EXPECT_EQ(undo().out,
              undoEcho("Taking back: Find missing icons (2 changes)",
                       {"Took the icon line off a.ini", "Took the icon line off b.ini"}, 2));
}

// Runs are taken back newest first, each once; then there is nothing to undo.
TEST_F(UndoTest, RunsAreTakenBackNewestFirst) {
    const auto untouched = card.snapshot();
    runTask(makeTask);
    const auto made = card.snapshot();
    runTask(iconsTask);
    runTask(deleteTask);
    EXPECT_EQ(journals(card).size(), 3u);
    undo();
    undo();
    EXPECT_EQ(card.snapshot(), made) << "after taking back delete and icons";
    undo();
    EXPECT_EQ(card.snapshot(), untouched);
    EXPECT_EQ(undo().out, NOTHING);
}

// A file changed since the run is never touched: an INI file the run wrote
// and a user edited, an INI file a line was appended to and edited after
// it, a name a deleted file had that holds another file now. Each is kept
// and reported, a failure; the rest is taken back.
TEST_F(UndoTest, FilesChangedSinceAreKeptAndReported) {
    useLocation(LOCATION_SD);
    runTask(makeTask);
    // Longer than the file written: the FAT driver of these tests keeps
    // the old bytes beyond a shorter file's end.
    const std::string mine =
        "[info]\nname=\"My own name for it\"\npath=\"/../game/loose.gpe\"\nicon=\"/my.png\"\n";
    card.gameFile("loose.ini", mine);
    TaskRun run = undo();
    EXPECT_EQ(run.out, undoEcho("Taking back: Make INI files (2 changes)",
                                {"Can't undo loose.ini", "Removed c.ini"}, 1));
    EXPECT_EQ(run.lines[2].first, LineKind::Error);
    EXPECT_NE(run.withCauses.find("Can't undo loose.ini: changed since\n"), std::string::npos);
    EXPECT_EQ(card.gameBytes("loose.ini"), mine);

    runTask(iconsTask);
    const std::string edited = card.gameBytes("a.ini") + "; my note\n";
    card.gameFile("a.ini", edited);
    run = undo();
    EXPECT_EQ(run.out, undoEcho("Taking back: Find missing icons (2 changes)",
                                {"Can't undo a.ini", "Took the icon line off b.ini"}, 1));
    EXPECT_EQ(card.gameBytes("a.ini"), edited);
    EXPECT_EQ(card.gameBytes("b.ini"), "[info]\r\npath=\"/b/b.gpe\"") << "b.ini was taken back";

    runTask(deleteTask);
    card.gameFile("gone.ini", "a new file of that name");
    run = undo();
    EXPECT_NE(run.out.find("Restored empty.ini\nCan't undo gone.ini\n"), std::string::npos)
        << run.out;
    EXPECT_EQ(card.gameBytes("gone.ini"), "a new file of that name");
    EXPECT_EQ(card.gameBytes("empty.ini"), "") << "empty.ini was written back";
}

// A run stopped at any of its changes (the process killed before the k-th)
// is taken back as far as it got: the journal was whole before the first
// change. A change half made (a file created, not yet filled) goes too.
TEST_F(UndoTest, ARunStoppedAtAnyChangeIsTakenBackAsFarAsItGot) {
    for (const UndoCase& c : CASES) {
        for (int32_t stop = 1; stop <= changesOf(c, card) + 1; stop++) {
            SCOPED_TRACE(std::string(c.name) + ", stopped at change " + std::to_string(stop));
            Card fresh;
            sampleCard(fresh);
            useLocation(c.location);
            const auto before = fresh.snapshot();
            fflush(stdout);
            const pid_t child = fork();
            if (child == 0) {
                // The slow step before each change: the walk's listings come
                // first, so the changes are counted from the first after
                // the journal is there.
                int32_t steps = 0;
                onSlowStep = [&]() {
                    if (!journals(fresh).empty() && ++steps == stop) raise(SIGKILL);
                };
                settings().dryRun = 0;
                runOnce(c.task);
                _exit(0);
            }
            int status = 0;
            waitpid(child, &status, 0);
            undo();
            EXPECT_EQ(fresh.snapshot(), before);
            EXPECT_EQ(undo().out, NOTHING);
        }
    }
}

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

// ---- The journal --------------------------------------------------------------------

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
