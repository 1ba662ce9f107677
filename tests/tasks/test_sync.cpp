// The sync that makes a real run durable, with the sync call replaced by one
// that counts: a real run that changed the card syncs it, one that writes
// new files syncs them before they get their names, a dry run or a run that
// changed nothing does not; a failing sync is reported, and a kernel without
// syncfs is synced whole.
#include <cerrno>

#include "support/task_rig.h"
#include "sync.h"

namespace {

using namespace taskrig;

int32_t syncCalls = 0;
int32_t syncResult = 0;
int32_t syncError = 0;  // the errno of a failing sync
int countedSync(int) {
    syncCalls++;
    if (syncResult != 0) errno = syncError;
    return syncResult;
}

class SyncTest : public TaskTest {
protected:
    void SetUp() override {
        TaskTest::SetUp();
        syncCalls = 0;
        syncResult = 0;
        syncError = EIO;
        sync_setCall(countedSync);
    }
    void TearDown() override {
        sync_setCall(nullptr);
        TaskTest::TearDown();
    }
};

// A real run that changed the card syncs it before "Done!", and one that
// writes new files also syncs them before they get their names; a dry run
// or a run that changed nothing does not sync.
TEST_F(SyncTest, ARealRunThatChangedTheCardSyncsIt) {
    card.gameFiles(
        {{"a.gpe", "program"}, {"gone.ini", "path=\"/gone.gpe\"\n"}, {"a/a.png", "image"}});
    struct SyncCase {
        TaskCall task;
        int32_t dry;
        int32_t syncs;
    };
    const SyncCase cases[] = {{makeTask, 1, 0},   {makeTask, 0, 2},   {makeTask, 0, 0},
                              {deleteTask, 1, 0}, {deleteTask, 0, 1}, {deleteTask, 0, 0}};
    for (const SyncCase& c : cases) {
        settings().dryRun = c.dry;
        syncCalls = 0;
        runOnce(c.task);
        EXPECT_EQ(syncCalls, c.syncs);
    }
}

// A sync that fails is reported as a failure: before "Done!" when the
// changes are made; a new file whose bytes could not be synced is not
// given its name at all.
TEST_F(SyncTest, ASyncThatFailsIsReported) {
    card.gameFiles({{"a.gpe", "program"}, {"gone.ini", "path=\"/gone.gpe\"\n"}});
    syncResult = -1;
    settings().dryRun = 0;
    TaskRun run = runOnce(makeTask);
    EXPECT_EQ(run.out, makeEcho(0, {"Can't write /mnt/sd/game/a.ini"}, 0));
    EXPECT_NE(run.withCauses.find("a.ini: Input/output error\n"), std::string::npos)
        << run.withCauses;
    EXPECT_EQ(card.gameBytes("a.ini"), "(missing)");
    run = runOnce(deleteTask);
    EXPECT_EQ(run.out, listEcho(1, {"Deleted gone.ini", "Can't save the changes on the card"},
                                "Deleted 1 useless INI files"));
}

// A kernel without syncfs (before 2.6.39, as the Wiz's 2.6.24) answers
// ENOSYS: the whole system is synced instead, and the run reports no
// failure.
TEST_F(SyncTest, AKernelWithoutSyncfsIsSyncedWhole) {
    card.gameFile("a.gpe", "program");
    syncResult = -1;
    syncError = ENOSYS;
    settings().dryRun = 0;
    const TaskRun run = runOnce(makeTask);
    EXPECT_EQ(syncCalls, 2);
    EXPECT_EQ(run.out, makeEcho(0, {"Wrote /mnt/sd/game/a.ini"}, 1));
}

}  // namespace
