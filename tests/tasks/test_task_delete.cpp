// Delete unused INI files on sample cards: the files without an existing
// program removed and the others kept, the same lines in a dry run that
// changes nothing, an empty and a missing game folder, folders left alone,
// a card mounted read-only, and a file removed after the listing reported.
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/task_rig.h"

namespace {

using namespace taskrig;

void deleteCard(const Card& card) {
    card.gameFiles({
        {"keep/k.gpe", "program"},
        {"a_keep.ini", "path=\"/keep/k.gpe\"\nicon=\"/keep/missing.png\"\n"},
        {"b_gone.ini", "path=\"/gone/g.gpe\"\nicon=\"/keep/k.gpe\"\n"},
        {"c_nopath.ini", "[info]\nname=\"x\"\n"},
        {"d_onechar.ini", "path=a\n"},
        {"a", "a file of that name"},
        {"e_unbalanced.ini", "path=\"keep/k.gpe\n"},
        {"f_first.ini", "path=\"/gone.gpe\"\npath=\"/keep/k.gpe\"\n"},
        {"g_crlf.ini", "\r\n\r\npath=\"/keep/k.gpe\"\r\n"},
        {"h_binary.ini", std::string("\xff\0\x01\xfe=\x80path\x02", 11)},
        {"i_empty.ini", ""},
        {"j_up.ini", "path=\"/../game/keep/k.gpe\""},
        {"UPPER.INI", ""},
        {".hidden.ini", ""},
    });
}

// The files deleted from the delete card: on a FAT card, which ignores
// letter case, UPPER.INI is an INI file too, and it comes first.
Lines deletions(const Card& card) {
    Lines lines = {"Deleted b_gone.ini",       "Deleted c_nopath.ini", "Deleted d_onechar.ini",
                   "Deleted e_unbalanced.ini", "Deleted f_first.ini",  "Deleted h_binary.ini",
                   "Deleted i_empty.ini"};
    if (card.fat) lines.insert(lines.begin(), "Deleted UPPER.INI");
    return lines;
}

std::string deleteEcho(const Card& card) {
    const Lines lines = deletions(card);
    return listEcho(card.fat ? 11 : 10, lines,
                    "Deleted " + std::to_string(lines.size()) + " useless INI files");
}

TEST_F(TaskTest, DeleteRemovesFilesWithoutAnExistingProgram) {
    deleteCard(card);
    auto before = card.snapshot();
    TaskRun run = runTask(deleteTask);
    EXPECT_EQ(run.out, deleteEcho(card));
    EXPECT_EQ(run.lines[card.fat ? 3 : 2],
              std::make_pair(LineKind::Normal, std::string("Deleted b_gone.ini")));
    EXPECT_EQ(run.count, card.fat ? 8 : 7);
    for (const std::string& line : deletions(card)) before.erase("mnt/sd/game/" + line.substr(8));
    EXPECT_EQ(card.snapshot(), before);
}

// The game folder's INI files are taken in byte order of their names,
// whatever order the folder lists them in.
TEST_F(TaskTest, DeleteTakesTheIniFilesInByteOrder) {
    std::vector<std::string> names = unorderedNames();
    for (const std::string& name : names)
        card.gameFile(name + ".ini", "[info]\npath=\"/gone/" + name + ".gpe\"\n");
    std::sort(names.begin(), names.end());
    Lines deleted;
    for (const std::string& name : names) deleted.push_back("Deleted " + name + ".ini");
    EXPECT_EQ(runTask(deleteTask).out, listEcho(21, deleted, "Deleted 21 useless INI files"));
}

TEST_F(TaskTest, DeleteDryRunReportsTheSameAndChangesNothing) {
    deleteCard(card);
    settings().dryRun = 1;
    auto before = card.snapshot();
    EXPECT_EQ(runTask(deleteTask).out, deleteEcho(card));
    EXPECT_EQ(card.snapshot(), before);
}

// An empty game folder is not a missing one: without it, every task says so.
TEST_F(TaskTest, AnEmptyGameFolderFindsNothingAMissingOneIsReported) {
    EXPECT_EQ(runTask(deleteTask).out, listEcho(0, {}, "Deleted 0 useless INI files"));
    rmdir(card.game("").c_str());
    const std::string missing = "Can't find /mnt/sd/game";
    EXPECT_EQ(runTask(deleteTask).out,
              joined({"Reading INI files", missing, "Done!", "Deleted 0 useless INI files"}));
    EXPECT_EQ(runTask(iconsTask).out,
              joined({"Reading INI files", missing, "Done!", "Found 0 icons"}));
    EXPECT_EQ(runTask(makeTask).out,
              joined({"Reading current INI files", missing, "Done!", "Wrote 0 INI files"}));
}

// A folder named like an INI file is no launcher file: it stays.
TEST_F(TaskTest, DeleteLeavesFoldersAlone) {
    card.dir("mnt/sd/game/dir.ini/inside");
    EXPECT_EQ(runTask(deleteTask).out,
              listEcho(1, {"Can't delete dir.ini"}, "Deleted 0 useless INI files"));
    EXPECT_EQ(card.snapshot().count("mnt/sd/game/dir.ini/inside"), 1u);
}

TEST_F(TaskTest, DeleteOnAReadOnlyCardReportsEachFile) {
    card.gameFile("gone.ini", "path=\"/gone.gpe\"\n");
    card.gameFile("none.ini", "");
    auto before = card.snapshot();
    std::string out, left;
    if (!runIsolated(deleteTask, card, mountReadOnly, &out, &left))
        GTEST_SKIP() << "no private mounts here";
    EXPECT_EQ(out, listEcho(2, {kNoJournal, "Can't delete gone.ini", "Can't delete none.ini"},
                            "Deleted 0 useless INI files"));
    EXPECT_EQ(card.snapshot(), before);
}

// ---- Files taken away while a task runs --------------------------------------

// An INI file that is gone when its turn comes cannot be deleted and is
// reported so; the files after it are still handled.
TEST_F(TaskTest, DeleteReportsAFileRemovedAfterTheListing) {
    card.gameFiles({{"a.ini", ""},
                    {"b.ini", ""},
                    {"c.ini", "path=\"/c.gpe\"\n"},
                    {"c.gpe", "program"},
                    {"d.ini", ""}});
    onLine = [this](const std::string& line) {
        if (line == "Deleted a.ini") unlink(card.game("b.ini").c_str());
    };
    EXPECT_EQ(runTask(deleteTask).out,
              listEcho(4, {"Deleted a.ini", "Can't delete b.ini", "Deleted d.ini"},
                       "Deleted 2 useless INI files"));
    EXPECT_EQ(card.gameBytes("c.ini"), "path=\"/c.gpe\"\n");
}

}  // namespace
