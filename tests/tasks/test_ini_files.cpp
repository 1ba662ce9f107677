// The game folder's INI files as the tasks read them: files no launcher
// wrote (huge, links that dangle or loop, a path through a file, names of
// high bytes, percent signs or 255 bytes) and what each task makes of them,
// and INI files that never end (a named pipe, a link to /dev/zero), which
// hang no task. Each run reaches its summary line and changes nothing but
// the files it means to write, append to or delete.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/task_rig.h"

namespace {

using namespace taskrig;

// ---- INI files no launcher wrote ---------------------------------------------

// Pads INI text with comment lines in front to exactly `size` bytes.
std::string paddedTo(size_t size, const std::string& lastLine) {
    std::string text;
    while (text.size() + lastLine.size() + 64 + 3 <= size)
        text += "; " + std::string(61, '-') + "\n";
    text += "; " + std::string(size - text.size() - lastLine.size() - 3, '-') + "\n";
    return text + lastLine;
}

// One INI file of the odd card and what each task makes of it.
struct OddIni {
    std::string name;
    std::string content;  // its bytes, or the target when it is a link
    bool link;
    bool good;  // the make task counts it as pointing at a program
    std::string icon;  // the icon the icon task finds for it, or ""
    std::string appended;  // the bytes that task appends
    bool deleted;  // the delete task removes it
};

std::string deepFolder() {
    std::string deep = "deep";
    for (int32_t i = 0; i < 500; i++) deep += "/d";
    return deep;
}

const std::string LONG_KEPT = std::string(251, 'x') + ".ini";  // 255 bytes
const std::string LONG_GONE = std::string(251, 'y') + ".ini";
// Names of bytes 128 to 255. The FAT driver these tests mount takes only
// ASCII names, so on FAT cards the new program's name keeps just its
// percent sign and the cases of such names are left out.
bool fatCard() { return fatCards() && fatMissing().empty(); }
const std::string E = "\xe9";
const std::string NEW_PROGRAM = fatCard() ? "new%n" : "\xfe%n\x80";

// Programs, images, a file in the way and a link that loops, for the cases.
void oddCardFiles(const Card& card) {
    std::vector<std::string> files = {"p/p.gpe", "p/%s%n.png", "q/q.gpe",
                                      "q/q.png", "notes.txt",  "new/" + NEW_PROGRAM + ".gpe"};
    if (!card.fat) {
        files.insert(files.end(),
                     {"high/" + E + ".gpe", "high/" + E + ".png", "big/big.gpe", "big/big.png",
                      deepFolder() + "/bottom.gpe", deepFolder() + "/bottom.png"});
    }
    for (const std::string& file : files) card.gameFile(file, "data");
    if (!card.fat) symlink("ring", card.game("ring").c_str());
}

// The cases; on a FAT card only those it can hold, and neither the big file
// nor the deep one: the FAT driver these tests mount then refuses (EPERM)
// appends that a FAT file system takes (seen with fusefat 0.1a).
std::vector<OddIni> oddInis(bool onFolder) {
    std::string big = paddedTo(1 << 20, "path=\"/big/big.gpe\"");
    std::string deep = "/" + deepFolder() + "/bottom";
    std::vector<OddIni> cases = {
        {"big.ini", big, false, true, "/big/big.png", "\nicon=\"//big/big.png\"\n", false},
        {"dangling.ini", "nowhere/x.ini", true, false, "", "", true},
        {"loop.ini", "loop.ini", true, false, "", "", true},
        {"ring.ini", "path=\"/ring/x.gpe\"\n", false, false, "", "", true},
        {"through_file.ini", "path=\"/notes.txt/x.gpe\"\n", false, false, "", "", true},
        {"deep.ini", "path=\"" + deep + ".gpe\"\n", false, true, deep + ".png",
         "icon=\"/" + deep + ".png\"\n", false},
        {E + ".ini", "path=\"/high/" + E + ".gpe\"\n", false, true, "/high/" + E + ".png",
         "icon=\"//high/" + E + ".png\"\n", false},
        {"%n%s%d.ini", "path=\"/%s/%n.gpe\"\n", false, false, "", "", true},
        {"%x%%.ini", "path=\"/p/p.gpe\"\n", false, true, "/p/%s%n.png", "icon=\"//p/%s%n.png\"\n",
         false},
        {LONG_KEPT, "path=\"/q/q.gpe\"\n", false, true, "/q/q.png", "icon=\"//q/q.png\"\n", false},
        // q.png is the icon of q.gpe, the folder's other program.
        {LONG_GONE, "path=\"/q/gone.gpe\"\n", false, false, "", "", true},
    };
    if (!onFolder)
        cases.erase(std::remove_if(cases.begin(), cases.end(),
                                   [](const OddIni& c) {
                                       return c.link || c.name == E + ".ini" ||
                                              c.name == "big.ini" || c.name == "deep.ini";
                                   }),
                    cases.end());
    // The order of the listing: plain byte order of the names.
    std::sort(cases.begin(), cases.end(),
              [](const OddIni& a, const OddIni& b) { return a.name < b.name; });
    return cases;
}

class OddCard : public TaskTest {
protected:
    void SetUp() override {
        TaskTest::SetUp();
        if (IsSkipped()) return;
        oddCardFiles(card);
        for (const OddIni& ini : cases) {
            if (ini.link)
                ASSERT_EQ(symlink(ini.content.c_str(), card.game(ini.name).c_str()), 0);
            else
                card.gameFile(ini.name, ini.content);
        }
        before = card.snapshot();
    }
    std::string entry(const std::string& name) const { return "mnt/sd/game/" + name; }

    // A FAT card holds no links, nor here names of high bytes: those cases
    // are left out there.
    const std::vector<OddIni> cases = oddInis(!card.fat);
    std::map<std::string, std::string> before;
};

TEST_F(OddCard, MakeCountsTheFilesThatPointAtPrograms) {
    int32_t good = 0;
    for (const OddIni& ini : cases) good += ini.good;
    EXPECT_EQ(runTask(makeTask).out,
              makeEcho(good, {"Wrote /mnt/sd/game/" + NEW_PROGRAM + ".ini"}, 1));
    before[entry(NEW_PROGRAM + ".ini")] =
        "file " +
        iniBytes(NEW_PROGRAM, "/new/" + NEW_PROGRAM + ".gpe", "/new/" + NEW_PROGRAM + ".png");
    EXPECT_EQ(card.snapshot(), before);
}

TEST_F(OddCard, IconsAreAppendedWhereTheRulesFindThem) {
    Lines updates;
    for (const OddIni& ini : cases) {
        if (ini.icon.empty()) continue;
        updates.push_back("Updated " + ini.name + " - " + ini.icon);
        before[entry(ini.name)] += ini.appended;
    }
    EXPECT_EQ(runTask(iconsTask).out,
              listEcho(static_cast<int32_t>(cases.size()), updates,
                       "Found " + std::to_string(updates.size()) + " icons"));
    EXPECT_EQ(card.snapshot(), before);
}

TEST_F(OddCard, OnlyFilesWithoutTheirProgramAreDeleted) {
    Lines deletions;
    for (const OddIni& ini : cases) {
        if (!ini.deleted) continue;
        deletions.push_back("Deleted " + ini.name);
        before.erase(entry(ini.name));
    }
    EXPECT_EQ(runTask(deleteTask).out,
              listEcho(static_cast<int32_t>(cases.size()), deletions,
                       "Deleted " + std::to_string(deletions.size()) + " useless INI files"));
    EXPECT_EQ(card.snapshot(), before);
}

// ---- INI files that never end ---------------------------------------------------

// Runs the body in a child process given `seconds` to end: 1 when it ended
// by itself and passed.
int32_t passesWithin(unsigned seconds, const std::function<void()>& body) {
    fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        alarm(seconds);
        body();
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// An INI file that is a named pipe (reading it waits for a writer) or a
// link to /dev/zero (reading it never ends) is read by no task: each task
// goes on and ends. Delete keeps the pipe, which is no file undo could give
// back, and removes the link, as it removes any link that names no program.
TEST_F(TaskTest, AnIniFileThatNeverEndsHangsNoTask) {
    SKIP_ON_FAT(card, "holds no pipes or links");
    card.gameFile("p/p.gpe", "program");
    card.gameFile("p/p.png", "image");
    ASSERT_EQ(mkfifo(card.game("fifo.ini").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", card.game("zero.ini").c_str()), 0);
    EXPECT_TRUE(passesWithin(30, [this]() {
        EXPECT_EQ(runTask(makeTask).out, makeEcho(0, {"Wrote /mnt/sd/game/p.ini"}, 1));
        EXPECT_EQ(runTask(iconsTask).out, listEcho(3, {}, "Found 0 icons"));
        EXPECT_EQ(runTask(deleteTask).out,
                  listEcho(3, {"Kept fifo.ini: not a regular file", "Deleted zero.ini"},
                           "Deleted 1 useless INI files"));
    })) << "a task hung or failed";
}

}  // namespace
