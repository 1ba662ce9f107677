// Configuration file: which lines override "sound", "musicScale" and
// "sfxScale", read from a temporary file named by the conf setting.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/scratch_dir.h"
#include "zel.h"

namespace {

// Writes configuration text to a file in a scratch folder, points the conf setting at it, runs
// z__conf_set and compares zelSet with the expected result. The record has to be prepared before
// the load, since the load changes only what the file overrides.
class Conf : public ScratchDirTest {
protected:
    Conf() : ScratchDirTest("zel_conf") {}
    void SetUp() override {
        ScratchDirTest::SetUp();
        path = dir + "/zel.cfg";
    }

    void writeConf(const std::string& content) {
        // Binary mode keeps the "\r\n" rows byte for byte, and "w" empties the file left by the
        // previous case.
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(content.data(), 1, content.size(), f);
        fclose(f);
    }

    // The defaults with sound on and both scales at 50, so that every
    // override shows.
    void startingSettings() {
        // Must come first: it resets conf to "zel.cfg", which would undo the scratch path set
        // next.
        zel_defaults();
        zel_set("conf", path.c_str());
        zel_set("sound", "on");
        zel_set("musicScale", "50");
        zel_set("sfxScale", "50");
    }

    std::string path;
};

struct ConfCase {
    const char* content;
    int32_t sound;
    int32_t musicScale;
    int32_t sfxScale;
};

}  // namespace

TEST_F(Conf, LinesOverrideTheSoundSettingsByTheFileRules) {
    // Only the exact value "off" silences sound here; "no" and "0" leave it on, unlike with
    // zel_set. A scale is stored only within 0 to 100, so 101 keeps the 50, whereas "abc" converts
    // to 0 and is accepted. Later valid lines win.
    const ConfCase cases[] = {
        {"", 1, 50, 50},
        {"sound=off", 0, 50, 50},
        {"sound=off\nsound=on", 1, 50, 50},
        {"sound=yes\nsound=no\nsound=0\nsound=OFF", 1, 50, 50},
        {"sound =off", 1, 50, 50},
        {"sound= off", 1, 50, 50},
        {"   sound=off   ", 0, 50, 50},
        {"musicScale=", 1, 0, 50},
        {"musicScale=101\nsfxScale=-5", 1, 50, 50},
        {"musicScale=0\nsfxScale=100", 1, 0, 100},
        {"musicScale= 40\nsfxScale=30db", 1, 40, 30},
        {"musicScale=abc", 1, 0, 50},
        {"musicScale=10\nmusicScale=20", 1, 20, 50},
        {"sfxScale=30=40", 1, 50, 30},
        {"musicScale\nsfxScale", 1, 50, 50},
        {"//sound=off\n  // musicScale=10\n//", 1, 50, 50},
        {"/sound=off\nsfxScale=20", 1, 50, 20},
        {"musicScale=10\r\n\r\nsfxScale=20\r\n", 1, 10, 20},
        {"Sound=off\nmusicscale=10\nSFXSCALE=10", 1, 50, 50},
        // beyond the 32-bit range, never their low 32 bits (2^32 + 50, 2^32,
        // -2^32 + 80): out of range, as on the device
        {"musicScale=4294967346\nsfxScale=4294967296", 1, 50, 50},
        {"musicScale=-4294967216\nsfxScale=99999999999999999999", 1, 50, 50},
    };
    for (const ConfCase& c : cases) {
        SCOPED_TRACE(c.content);
        writeConf(c.content);
        // Needed for each case because the previous load has changed the same global record.
        startingSettings();
        z__conf_set();
        EXPECT_EQ(zelSet.sound, c.sound);
        EXPECT_EQ(zelSet.musicScale, c.musicScale);
        EXPECT_EQ(zelSet.sfxScale, c.sfxScale);
    }
}

TEST_F(Conf, OtherKeysLeaveTheRecordAsItWas) {
    // Each value differs from the prepared record, so honouring any of these lines would show,
    // such as fps going from 60 to 10.
    writeConf("fps=10\nquiet=yes\ntitle=Other\nconf=else.cfg\nwindow=on\n");
    startingSettings();
    ZelSettings before = zelSet;
    z__conf_set();
    EXPECT_EQ(memcmp(&before, &zelSet, sizeof before), 0);
}

TEST_F(Conf, MissingFileChangesNothing) {
    startingSettings();
    zel_set("conf", (dir + "/absent.cfg").c_str());
    // Copied after conf is redirected, so that change does not count as a difference.
    ZelSettings before = zelSet;
    z__conf_set();
    EXPECT_EQ(memcmp(&before, &zelSet, sizeof before), 0);
}
