// The launcher INI rules: reading a key back with its quoting rules, the
// name filters for INI files, images and programs, and the names a FAT
// card can hold (and Make INI files reporting, not writing, the others).
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "card.h"
#include "ini_format.h"
#include "support/task_rig.h"

namespace {

struct ArgCase {
    const char* line;
    const char* key;
    const char* value;  // null: no value
};

constexpr ArgCase ARG_CASES[] = {
    {"path=a", "path", nullptr},  // one character
    {"path=ab", "path", "ab"},  // two characters
    {"path=abc", "path", "abc"},
    {"path=\"ab\"", "path", "ab"},  // two characters quoted
    {"path=\"a\"", "path", nullptr},  // one character quoted
    {"path=\"\"", "path", nullptr},  // two quotes
    {"path=\"\"\"\"", "path", "\"\""},  // inner quotes stay
    {"path=\"a\"b\"", "path", "a\"b"},
    {"path=a\"b", "path", "a\"b"},  // quote inside, unquoted value
    {"path=abc\"", "path", nullptr},  // closing quote only
    {"path=\"abc", "path", nullptr},  // opening quote only
    {"path=\"ab", "path", nullptr},  // three bytes, opening quote
    {"path=ab\"", "path", nullptr},  // three bytes, closing quote
    {"path=", "path", nullptr},
    {"  path \t=  \"/x/y.gpe\"  ", "path", "/x/y.gpe"},  // white space ignored
    {"path=x=y", "path", "x=y"},  // split at the first "="
    {"Path=ab", "path", nullptr},  // key is case-sensitive
    {"paths=ab", "path", nullptr},
    {"pa th=ab", "path", nullptr},
    {"=ab", "path", nullptr},
    {"[info]", "path", nullptr},  // no "=" at all
    {"", "path", nullptr},
    {"icon=\"/x.png\"", "path", nullptr},  // another key
    {"icon=\"/x.png\"", "icon", "/x.png"},
    {"name=\"100% \\d\"", "name", "100% \\d"},  // bytes taken as they are
};

TEST(IniFormat, ExtractArgFollowsTheQuotingRules) {
    for (const ArgCase& c : ARG_CASES) {
        char* value = extractArg(c.line, c.key);
        if (c.value == nullptr) {
            EXPECT_EQ(value, nullptr) << "line [" << c.line << "] gave [" << value << "]";
        } else {
            ASSERT_NE(value, nullptr) << "line [" << c.line << "]";
            EXPECT_STREQ(value, c.value) << "line [" << c.line << "]";
        }
        free(value);
    }
}

struct NameCase {
    const char* stem;  // "%" stands for the ending under test
    int32_t accepted;
};

// Every name is tried with each of the three endings in place of "%".
constexpr NameCase NAME_CASES[] = {
    {"x%", 1},       {"long name with spaces%", 1},
    {"a.b%", 1},     {"%", 0},  // the ending alone
    {".hidden%", 0}, {"", 0},
    {"x%.bak", 0},   {"x%x", 0},
};

std::string withEnding(const char* stem, const char* ending) {
    std::string name;
    for (const char* c = stem; *c != '\0'; c++)
        name += *c == '%' ? std::string(ending) : std::string(1, *c);
    return name;
}

int32_t viaEntry(int (*filter)(const struct dirent*), const std::string& name) {
    struct dirent entry {};
    strncpy(entry.d_name, name.c_str(), sizeof entry.d_name - 1);
    return filter(&entry) != 0;
}

TEST(IniFormat, NameFiltersAcceptOnlyVisibleNamesWithTheLowerCaseEnding) {
    for (const NameCase& c : NAME_CASES) {
        EXPECT_EQ(viaEntry(isIni, withEnding(c.stem, ".ini")), c.accepted) << c.stem;
        EXPECT_EQ(viaEntry(isPng, withEnding(c.stem, ".png")), c.accepted) << c.stem;
        EXPECT_EQ(ini_isGpeName(withEnding(c.stem, ".gpe").c_str()), c.accepted) << c.stem;
    }
    // Upper-case endings, and one filter's ending given to another, are refused.
    for (const char* name : {"a.INI", "a.Ini", "a.PNG", "a.GPE", "ini", "x.png", "x.gpe"})
        EXPECT_EQ(viaEntry(isIni, name), 0) << name;
    EXPECT_EQ(viaEntry(isPng, "x.ini"), 0);
    EXPECT_EQ(ini_isGpeName("x.Gpe"), 0);
    EXPECT_EQ(ini_isGpeName("ab.gpe"), 1);
    EXPECT_EQ(ini_isGpeName("a.gpe"), 1);
}

// Names a FAT card can hold: the characters FAT refuses, a dot or space at
// the end, and the longest name.
TEST(IniFormat, NamesAllowedOnFat) {
    struct NameCase {
        std::string name;
        int32_t allowed;
    };
    const NameCase cases[] = {
        {"snake.ini", 1},
        {"100%s.ini", 1},
        {"\xe9t\xe9.ini", 1},
        {"a b.ini", 1},
        {"a*b.ini", 0},
        {"a:b.ini", 0},
        {"a<b.ini", 0},
        {"a>b.ini", 0},
        {"a?b.ini", 0},
        {"a\\b.ini", 0},
        {"a|b.ini", 0},
        {"a\"b.ini", 0},
        {"a\nb.ini", 0},
        {"a\x7f.ini", 0},
        {"ends.", 0},
        {"ends ", 0},
        {"", 0},
        {std::string(251, 'x') + ".ini", 1},
        {std::string(252, 'x') + ".ini", 0},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(ini_nameAllowed(c.name.c_str(), 255), c.allowed) << c.name;
    EXPECT_EQ(ini_nameAllowed("abc.ini", 6), 0) << "the file system's own limit";
    EXPECT_EQ(ini_nameAllowed("abc.ini", 7), 1);
}

using namespace taskrig;

// ---- Names FAT refuses ------------------------------------------------------------

// A program whose INI name a FAT card cannot hold is reported, in both modes,
// and nothing is written, also on a card that could hold it.
TEST_F(TaskTest, NamesFatRefusesAreReportedNotWritten) {
    SKIP_ON_FAT(card, "holds no such program names either");
    const char* names[] = {"a*b", "a:b", "a<b", "a>b", "a?b", "a\\b", "a|b"};
    Lines lines;
    for (const char* name : names) {
        card.gameFile(std::string("refused/") + name + ".gpe", "program");
        lines.push_back(std::string("Can't write /mnt/sd/game/") + name + ".ini");
    }
    std::sort(lines.begin(), lines.end());
    const auto before = card.snapshot();
    const TaskRun run = runTask(makeTask);
    EXPECT_EQ(run.out, makeEcho(0, lines, 0));
    EXPECT_EQ(card.snapshot(), before);
}

}  // namespace
