// The Wiz's GPIO device and event devices read together: a regular file
// standing in for the GPIO device (rewritten in place, deleted) and two
// pipes standing in for event devices, polled as the device's input polls
// them. What reaches the input is each change of the buttons they hold
// together: one button from two sources, holds that overlap, a source that
// vanishes while another holds, a button held at the open. Also which
// sources open, and the override file read only with the GPIO device.
#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/wiz/zel_wiz_buttons.h"
#include "support/descriptors.h"
#include "support/scratch_dir.h"

namespace {

using Changes = std::vector<std::pair<int32_t, int32_t>>;  // (button, pressed)

Changes seen;
void recordChange(int32_t code, int32_t pressed) { seen.emplace_back(code, pressed); }

const int32_t kUp = z__wiz_buttonCode("wiz.Up");
const int32_t kA = z__wiz_buttonCode("wiz.A");
const int32_t kB = z__wiz_buttonCode("wiz.B");
const int32_t kSelect = z__wiz_buttonCode("wiz.Select");

uint32_t bit(int32_t number) { return 1u << number; }

// The event devices' stand-ins.
constexpr int32_t kPipes = 2;
// One key record sent to event device `pipe`: 1 pressed, 0 released.
struct Sent {
    int32_t pipe;
    uint16_t code;
    int32_t value;
};
// The GPIO file's step: a new mask, or these.
constexpr int64_t kKeep = -1;
constexpr int64_t kDelete = -2;

class ButtonSourcesTest : public ScratchDirTest {
protected:
    ButtonSourcesTest() : ScratchDirTest("zel_buttons") {}
    void SetUp() override {
        ScratchDirTest::SetUp();
        gpioPath = dir + "/GPIO";
        layoutPath = dir + "/gpio.cfg";
        inputFolder = dir + "/input";
        ASSERT_EQ(mkdir(inputFolder.c_str(), 0755), 0);
    }
    void TearDown() override {
        closeAll();
        ScratchDirTest::TearDown();
    }
    void closeAll() {
        z__wiz_closeButtonSources(&sources);
        for (int& writer : writers) {
            if (writer >= 0) close(writer);
            writer = -1;
        }
    }
    void writeMask(uint32_t mask) {
        const int fd = open(gpioPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, &mask, sizeof mask), static_cast<ssize_t>(sizeof mask));
        close(fd);
    }
    int32_t openSources(const std::string& gpio) {
        return z__wiz_openButtonSources({gpio.c_str(), layoutPath.c_str(), inputFolder.c_str()},
                                        &sources);
    }
    // The GPIO file holding mask at the open, and the pipes as the event
    // devices read after it.
    void openWithPipes(uint32_t mask) {
        writeMask(mask);
        ASSERT_EQ(openSources(gpioPath), 1);
        for (int32_t i = 0; i < kPipes; i++) {
            int ends[2];
            ASSERT_EQ(pipe(ends), 0);
            fcntl(ends[0], F_SETFL, O_NONBLOCK);
            sources.readers[i] = EventReader{ends[0], i, {}, 0};
            writers[i] = ends[1];
        }
        sources.readerCount = kPipes;
    }
    void send(const Sent& sent) {
        const KernelInputEvent record{1, 2, EV_KEY, sent.code, sent.value};
        ASSERT_EQ(write(writers[sent.pipe], &record, sizeof record),
                  static_cast<ssize_t>(sizeof record));
    }
    Changes poll() {
        seen.clear();
        z__wiz_pollButtonSources(&sources, recordChange, nullptr);
        std::sort(seen.begin(), seen.end());
        return seen;
    }

    std::string gpioPath, layoutPath, inputFolder;
    ButtonSources sources{};
    int writers[kPipes] = {-1, -1};
};

TEST_F(ButtonSourcesTest, AButtonIsHeldWhileAnySourceHoldsIt) {
    struct Step {
        const char* what;
        int64_t gpio;  // the GPIO file's mask, kKeep or kDelete
        std::vector<Sent> sent;
        Changes changes;  // sorted
    };
    const struct {
        const char* what;
        uint32_t atOpen;
        std::vector<Step> steps;
    } scenarios[] = {
        {"one button from two sources",
         0,
         {
             {"GPIO presses", bit(kA), {}, {{kA, 1}}},
             {"a key presses it too", kKeep, {{0, KEY_A, 1}}, {}},
             {"GPIO lets go, the key holds", 0, {}, {}},
             {"the key lets go", kKeep, {{0, KEY_A, 0}}, {{kA, 0}}},
             {"two devices and a second press in one poll",
              kKeep,
              {{1, BTN_A, 1}, {0, KEY_A, 1}, {0, KEY_A, 1}},
              {{kA, 1}}},
             {"the first to let go", kKeep, {{0, KEY_A, 0}}, {}},
             {"GPIO presses while the other holds", bit(kA), {}, {}},
             {"GPIO lets go while the other holds", 0, {}, {}},
             {"the last to let go", kKeep, {{1, BTN_A, 0}}, {{kA, 0}}},
         }},
        {"holds that overlap",
         0,
         {
             {"GPIO holds SELECT", bit(kSelect), {}, {{kSelect, 1}}},
             {"a key holds Up", kKeep, {{0, KEY_UP, 1}}, {{kUp, 1}}},
             {"GPIO adds B", bit(kSelect) | bit(kB), {}, {{kB, 1}}},
             {"each lets go of one", bit(kB), {{0, KEY_UP, 0}}, {{kUp, 0}, {kSelect, 0}}},
             {"GPIO lets go of the last", 0, {}, {{kB, 0}}},
         }},
        {"the GPIO file vanishes while a key holds",
         0,
         {
             {"GPIO holds A and SELECT", bit(kA) | bit(kSelect), {}, {{kSelect, 1}, {kA, 1}}},
             {"a key holds A too", kKeep, {{0, KEY_A, 1}}, {}},
             {"only what GPIO alone held is let go", kDelete, {}, {{kSelect, 0}}},
             {"the key still reads",
              kKeep,
              {{0, KEY_A, 0}, {1, KEY_SELECT, 1}},
              {{kSelect, 1}, {kA, 0}}},
         }},
        // the GPIO device's button held when it opened counts only when
        // pressed again: its release lets go of nothing
        {"a button held on the GPIO device at the open",
         bit(kB),
         {
             {"nothing yet", kKeep, {}, {}},
             {"a key presses it", kKeep, {{0, KEY_B, 1}}, {{kB, 1}}},
             {"GPIO lets go, the key holds", 0, {}, {}},
             {"the key lets go", kKeep, {{0, KEY_B, 0}}, {{kB, 0}}},
             {"GPIO presses it again", bit(kB), {}, {{kB, 1}}},
         }},
    };
    for (const auto& scenario : scenarios) {
        SCOPED_TRACE(scenario.what);
        openWithPipes(scenario.atOpen);
        for (const Step& step : scenario.steps) {
            SCOPED_TRACE(step.what);
            if (step.gpio == kDelete)
                ASSERT_EQ(unlink(gpioPath.c_str()), 0);
            else if (step.gpio != kKeep)
                writeMask(static_cast<uint32_t>(step.gpio));
            for (const Sent& sent : step.sent) send(sent);
            EXPECT_EQ(poll(), step.changes);
        }
        EXPECT_EQ(poll(), Changes{}) << "each change is handed on once";
        closeAll();
    }
}

// The sources that open are read; the override file only with the GPIO
// device, and nothing stays open once they are closed.
TEST_F(ButtonSourcesTest, OpensWhatThereIsAndTheLayoutFileOnlyWithTheGpioDevice) {
    const std::string folder = dir + "/folder";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const int fd = open(layoutPath.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(write(fd, "A=3\n", 4), 4);
    close(fd);
    writeMask(0);
    const struct {
        std::string gpio;
        int32_t opened;
        int error;
    } cases[] = {{gpioPath, 1, 0}, {dir + "/missing", 0, ENOENT}, {folder, 0, EISDIR}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gpio);
        const int freeBefore = lowestFreeDescriptor();
        EXPECT_EQ(openSources(c.gpio), c.opened);
        EXPECT_EQ(sources.gpioRead, c.opened);
        EXPECT_EQ(sources.gpio.error, c.error);
        EXPECT_EQ(sources.readerCount, 0) << "the folder has no event device";
        EXPECT_EQ(sources.layoutFile.found, c.opened);
        EXPECT_EQ(sources.layout.bitOf[kA], c.opened ? 3 : kA);
        EXPECT_EQ(poll(), Changes{});
        z__wiz_closeButtonSources(&sources);
        EXPECT_EQ(lowestFreeDescriptor(), freeBefore) << "a descriptor was left open";
    }
}

}  // namespace
