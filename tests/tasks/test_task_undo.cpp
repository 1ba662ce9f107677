// Undo last run on sample cards: each task's real run taken back byte for
// byte, a second undo finding nothing, runs taken back newest first, files
// changed since kept and reported, and a run stopped at any change taken
// back as far as it got. The journal's own rules are test_journal.cpp's;
// journals found on a card and made by hand are kestrom-cli's tests
// (tests/cli/).
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "support/task_rig.h"
#include "support/undo_rig.h"

namespace {

using namespace taskrig;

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

}  // namespace
