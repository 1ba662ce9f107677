// Settings record: defaults, the text conversion of each field type, key
// routing, and the progress log's quiet switch.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "zel.h"

namespace {

// Drives the global record zelSet through its text setter zel_set and reads the typed fields back.
// SetUp runs zel_defaults before each test, which matters because the record is shared by the
// whole program and keeps whatever the last caller stored. Most tests give a key and a text value,
// then check the flag, number or string that results. The last two instead watch what z__log
// prints and what the zel hook leaves in the record.
class Settings : public ::testing::Test {
protected:
    void SetUp() override { zel_defaults(); }
};

}  // namespace

TEST_F(Settings, DefaultsMatchTheDocumentedValues) {
    // SetUp has already applied the defaults, so one text, one number and one flag are changed
    // first; otherwise the second zel_defaults would have nothing to restore.
    zel_set("title", "changed");
    zel_set("fps", "5");
    zel_set("gp2xMenu", "no");
    zel_defaults();
    EXPECT_STREQ(zelSet.title, "Untitled");
    EXPECT_STREQ(zelSet.version, "0");
    EXPECT_STREQ(zelSet.author, "Unknown");
    EXPECT_STREQ(zelSet.compiled, "?");
    EXPECT_STREQ(zelSet.conf, "zel.cfg");
    const int32_t zeroFields[] = {
        zelSet.quiet,    zelSet.window, zelSet.mhz,        zelSet.width,      zelSet.height,
        zelSet.trackFps, zelSet.sound,  zelSet.trackMouse, zelSet.fakeScreen, zelSet.fixWizTear};
    for (int32_t value : zeroFields) EXPECT_EQ(value, 0);
    // The one flag that defaults to on, so the "no" stored above has to be turned back into 1.
    EXPECT_EQ(zelSet.gp2xMenu, 1);
    EXPECT_EQ(zelSet.fps, 60);
    EXPECT_EQ(zelSet.musicScale, 100);
    EXPECT_EQ(zelSet.sfxScale, 100);
}

TEST_F(Settings, FlagsAreOnOnlyForTheSixExactTexts) {
    // Matching is exact: no case folding, no trimming and no numeric reading, so "2" is off
    // although it is non-zero.
    const struct {
        const char* text;
        int32_t on;
    } cases[] = {
        {"yes", 1}, {"y", 1},   {"true", 1}, {"t", 1},    {"on", 1},   {"1", 1},
        {"Yes", 0}, {"YES", 0}, {"ON", 0},   {"no", 0},   {"off", 0},  {"", 0},
        {"0", 0},   {"2", 0},   {" yes", 0}, {"yes ", 0}, {"yess", 0}, {"true1", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Starts the flag in the opposite state. For "" it is first set to 1, so an unrecognised
        // text must actually write 0 rather than leave the flag alone.
        zel_set("quiet", c.on ? "no" : "yes");
        zel_set("quiet", c.text);
        EXPECT_EQ(zelSet.quiet, c.on);
    }
}

// As strtol does with the device's 32-bit long, on every processor: beyond
// the 32-bit range the number stops at its largest or smallest value
// instead of keeping its low 32 bits (4294967346 is 2^32 + 50).
TEST_F(Settings, NumbersConvertLikeStrtolBaseTenOnAThirtyTwoBitLong) {
    // Conversion skips leading blanks and stops at the first character that is not a decimal
    // digit: "0x10" gives 0 and "012" gives 12, not octal 10. Of the overflow rows, 4294967356 is
    // 2^32 + 60, whose low bits would look like the default rate.
    const struct {
        const char* text;
        int32_t value;
    } cases[] = {
        {"30", 30},
        {"30fps", 30},
        {"fps30", 0},
        {"", 0},
        {"  42", 42},
        {"-7", -7},
        {"+5", 5},
        {"0x10", 0},
        {"012", 12},
        {"4 5", 4},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MAX},
        {"4294967346", INT32_MAX},
        {"4294967356", INT32_MAX},
        {"4294967296", INT32_MAX},
        {"99999999999999999999999", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN},
        {"-4294967216", INT32_MIN},
        {"-99999999999999999999999", INT32_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // No row expects 99, so texts without digits, such as "fps30", must store 0 instead of
        // keeping the previous number.
        zel_set("fps", "99");
        zel_set("fps", c.text);
        EXPECT_EQ(zelSet.fps, c.value);
    }
}

TEST_F(Settings, TextsKeepAtMostSixtyThreeBytes) {
    const std::string digits = "0123456789";
    // The repeated-letter rows fix the length; the 100-digit row shows that the leading bytes are
    // kept, ending in the digit 2 at index 62.
    const struct {
        std::string text;
        std::string stored;
    } cases[] = {
        {"", ""},
        {std::string(63, 'a'), std::string(63, 'a')},
        {std::string(64, 'b'), std::string(63, 'b')},
        {digits + digits + digits + digits + digits + digits + digits + digits + digits + digits,
         (digits + digits + digits + digits + digits + digits + digits).substr(0, 63)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        zel_set("title", c.text.c_str());
        EXPECT_EQ(std::string(zelSet.title), c.stored);
    }
}

TEST_F(Settings, EachKeySetsItsOwnField) {
    // A row has either a text or a number pointer, and the null one selects the comparison below.
    // The pointers lead into zelSet itself, so they stay valid while the record is refilled.
    const struct {
        const char* key;
        const char* value;
        const char* text;
        const int32_t* number;
        int32_t expected;
    } cases[] = {
        {"title", "T", zelSet.title, nullptr, 0},
        {"version", "V", zelSet.version, nullptr, 0},
        {"author", "A", zelSet.author, nullptr, 0},
        {"compiled", "C", zelSet.compiled, nullptr, 0},
        {"conf", "F", zelSet.conf, nullptr, 0},
        {"quiet", "on", nullptr, &zelSet.quiet, 1},
        {"window", "on", nullptr, &zelSet.window, 1},
        {"gp2xMenu", "off", nullptr, &zelSet.gp2xMenu, 0},
        {"mhz", "533", nullptr, &zelSet.mhz, 533},
        {"width", "320", nullptr, &zelSet.width, 320},
        {"height", "240", nullptr, &zelSet.height, 240},
        {"fps", "30", nullptr, &zelSet.fps, 30},
        {"trackFps", "on", nullptr, &zelSet.trackFps, 1},
        {"sound", "on", nullptr, &zelSet.sound, 1},
        {"musicScale", "40", nullptr, &zelSet.musicScale, 40},
        {"sfxScale", "-3", nullptr, &zelSet.sfxScale, -3},
        {"trackMouse", "on", nullptr, &zelSet.trackMouse, 1},
        {"fakeScreen", "on", nullptr, &zelSet.fakeScreen, 1},
        {"fixWizTear", "on", nullptr, &zelSet.fixWizTear, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Resetting here makes the key under test the only source of its value. Each value differs
        // from its default, which is why gp2xMenu is given "off" while the other flags get "on".
        zel_defaults();
        zel_set(c.key, c.value);
        if (c.text != nullptr) {
            EXPECT_STREQ(c.text, c.value);
        } else {
            EXPECT_EQ(*c.number, c.expected);
        }
    }
}

TEST_F(Settings, UnknownOrMiscasedKeysChangeNothing) {
    ZelSettings before = zelSet;
    // "titles" and "titl" catch prefix matching in either direction. The value "1" would show if a
    // key slipped through: fps would drop from 60 and quiet would rise from 0.
    for (const char* key : {"Quiet", "FPS", "titles", "titl", "", "quiet ", "volume"}) {
        zel_set(key, "1");
    }
    // Compares the whole record, so a write to an unrelated field is noticed too.
    EXPECT_EQ(memcmp(&before, &zelSet, sizeof before), 0);
}

TEST_F(Settings, LogWritesPrefixedLinesUnlessQuiet) {
    testing::internal::CaptureStdout();
    z__log("first");
    zel_set("quiet", "yes");
    z__log("hidden");
    zel_set("quiet", "no");
    z__log("");
    // Moves buffered output into the capture before it is read.
    fflush(stdout);
    // The quiet message leaves nothing behind, not even its prefix, while an empty message still
    // produces a prefix and a line end.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "zel: first\nzel: \n");
}

TEST_F(Settings, ToolHookAsksForItsScreenAndHandOff) {
    zel();
    EXPECT_STREQ(zelSet.title, "Kestrom");
    EXPECT_STREQ(zelSet.version, "1.1");
    EXPECT_STREQ(zelSet.author, "Odrin");
    EXPECT_EQ(zelSet.window, 1);
    EXPECT_EQ(zelSet.width, 320);
    EXPECT_EQ(zelSet.height, 240);
    EXPECT_EQ(zelSet.fps, 30);
    // From here to the sound check, the expected values equal the defaults, so the hook must not
    // end with these settings altered.
    EXPECT_EQ(zelSet.quiet, 0);
    EXPECT_EQ(zelSet.gp2xMenu, 1);
    EXPECT_EQ(zelSet.fixWizTear, 0);
    EXPECT_STREQ(zelSet.conf, "zel.cfg");
    EXPECT_EQ(zelSet.sound, 0);
    // The build stamp: year-month-day hour:minute.
    EXPECT_TRUE(std::regex_match(zelSet.compiled,
                                 std::regex("20[0-9]{2}-(0[1-9]|1[0-2])-(0[1-9]|[12][0-9]|3[01]) "
                                            "([01][0-9]|2[0-3]):[0-5][0-9]")))
        << zelSet.compiled;
}
