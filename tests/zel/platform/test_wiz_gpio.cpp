// The Wiz's GPIO device as its buttons, on stand-ins: a regular file
// rewritten in place (as the device reads: 4 bytes at offset 0), a pipe
// (a stream, its masks coming in parts), a folder and missing paths. Every
// bit and several at once reach the bound controls through the input
// registry; short reads, a file deleted and a failing read; the override
// file's good and bad lines; the record of the first masks.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/wiz/zel_wiz_gpio.h"
#include "support/descriptors.h"
#include "support/devices_rig.h"
#include "support/scratch_dir.h"

namespace {

using Changes = std::vector<std::pair<int32_t, int32_t>>;  // (button, pressed)

Changes seen;
// Unlike seen, this is not cleared by poll, so it holds the masks of several polls in order until
// SetUp or the test itself clears it.
std::vector<uint32_t> noted;
void recordChange(int32_t code, int32_t pressed) { seen.emplace_back(code, pressed); }
void recordMask(uint32_t mask) { noted.push_back(mask); }

const int32_t kUp = z__wiz_buttonCode("wiz.Up");
const int32_t kA = z__wiz_buttonCode("wiz.A");
const int32_t kB = z__wiz_buttonCode("wiz.B");
const int32_t kSelect = z__wiz_buttonCode("wiz.Select");

uint32_t bit(int32_t number) { return 1u << number; }

std::string textOf(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A regular file standing in for the device, rewritten in place as a
// script on the device's console would ("printf ... > /dev/GPIO").
class GpioFile : public ScratchDirTest {
protected:
    GpioFile() : ScratchDirTest("zel_gpio") {}
    void SetUp() override {
        ScratchDirTest::SetUp();
        path = dir + "/GPIO";
        // The file has to exist before openReader; at 0 bytes it holds no mask yet, so opening it
        // starts with no button held.
        writeBytes("", 0);
        noted.clear();
    }
    void TearDown() override {
        z__wiz_closeGpio(&reader);
        ScratchDirTest::TearDown();
    }
    void writeBytes(const void* bytes, size_t size) {
        // O_TRUNC keeps the same file, so a reader that is already open sees the new bytes through
        // its descriptor. O_CREAT brings the file back after the case that deletes it.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, bytes, size), static_cast<ssize_t>(size));
        close(fd);
    }
    void writeMask(uint32_t mask) { writeBytes(&mask, sizeof mask); }
    void openReader() { ASSERT_EQ(z__wiz_openGpio(path.c_str(), &reader), 1) << reader.error; }
    Changes poll() {
        seen.clear();
        z__wiz_readGpio(&reader, layout, recordChange, recordMask);
        return seen;
    }

    std::string path;
    GpioReader reader{};
    GpioLayout layout = z__wiz_gpioDefaultLayout();
};

TEST_F(GpioFile, EachNewMaskHandsOnTheButtonsItChangesAlone) {
    const uint32_t upAB = bit(kUp) | bit(kA) | bit(kB);
    const struct {
        const char* what;
        // The step with 0xFFFC0000 sets bits 18 to 31, past the 18 buttons numbered 0 to 17: no
        // change is handed on, though reader.mask keeps the bits.
        uint32_t mask;
        Changes changes;
    } steps[] = {
        {"nothing held", 0, {}},
        {"three at once, by number", upAB, {{kUp, 1}, {kA, 1}, {kB, 1}}},
        {"the same mask again", upAB, {}},
        {"one let go", bit(kA) | bit(kB), {{kUp, 0}}},
        {"one let go, another pressed", bit(kA) | bit(kSelect), {{kSelect, 1}, {kB, 0}}},
        {"bits past the buttons", bit(kA) | bit(kSelect) | 0xFFFC0000u, {}},
        {"all let go", 0, {{kSelect, 0}, {kA, 0}}},
    };
    openReader();
    EXPECT_EQ(reader.kind, GpioKind::RegularFile);
    EXPECT_EQ(reader.seekable, 1);
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        writeMask(step.mask);
        Changes changes = poll();
        std::sort(changes.begin(), changes.end());
        Changes expected = step.changes;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(changes, expected);
        EXPECT_EQ(reader.mask, step.mask);
        EXPECT_EQ(poll(), Changes{}) << "a mask that stays changes nothing";
    }
}

// Fewer than 4 bytes are a file being rewritten: the last whole mask holds.
TEST_F(GpioFile, AShortReadKeepsTheLastWholeMask) {
    openReader();
    writeMask(bit(kA));
    EXPECT_EQ(poll(), (Changes{{kA, 1}}));
    const uint32_t b = bit(kB);
    // B's mask is 0x2000, so on a little-endian machine 3 bytes already contain its set bit;
    // acting on them would press B and release A too early.
    for (size_t size : {0, 1, 3}) {
        SCOPED_TRACE(size);
        writeBytes(&b, size);
        EXPECT_EQ(poll(), Changes{});
        EXPECT_EQ(reader.mask, bit(kA));
    }
    writeMask(b);
    EXPECT_EQ(poll(), (Changes{{kA, 0}, {kB, 1}}));
    EXPECT_EQ(noted, (std::vector<uint32_t>{bit(kA), bit(kB)})) << "whole masks alone are noted";
}

// SDL's joystick gives no event for a button held when it opens: such a
// button counts once released and pressed again.
TEST_F(GpioFile, AButtonHeldAtTheOpenCountsOnlyWhenPressedAgain) {
    writeMask(bit(kB));
    openReader();
    noted.clear();
    // No press is handed on, yet this first poll notes two masks: the one the open read and its
    // own.
    EXPECT_EQ(poll(), Changes{});
    EXPECT_EQ(noted, (std::vector<uint32_t>{bit(kB), bit(kB)}))
        << "the mask of the open is noted too";
    writeMask(0);
    // The release is handed on although its press was not, so whoever takes the changes has to
    // accept a release of a button that is not down.
    EXPECT_EQ(poll(), (Changes{{kB, 0}}));
    writeMask(bit(kB));
    EXPECT_EQ(poll(), (Changes{{kB, 1}}));
}

// A deleted file, or a read that fails, can no longer say when a button is
// let go: its buttons are released and it is read no more.
TEST_F(GpioFile, ASourceThatVanishesOrFailsReleasesItsButtonsAndCloses) {
    const std::string folder = dir + "/folder";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    const struct {
        const char* what;
        int error;
    } cases[] = {{"deleted", ENOENT}, {"a read that fails", EISDIR}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeMask(bit(kUp) | bit(kSelect));
        const int freeBefore = lowestFreeDescriptor();
        openReader();
        // The buttons are held when the reader opens and so would not count. A poll of 0 in
        // between lets the next mask count as fresh presses, which the releases below need.
        writeMask(0);
        poll();
        writeMask(bit(kUp) | bit(kSelect));
        ASSERT_EQ(poll(), (Changes{{kUp, 1}, {kSelect, 1}}));
        if (c.error == ENOENT) {
            // An unlinked file stays readable through an open descriptor, with its old mask, so no
            // read fails here; the reader has to notice in another way that the file is gone.
            ASSERT_EQ(unlink(path.c_str()), 0);
        } else {
            // the reader's descriptor now names a folder, which no read takes
            const int other = open(folder.c_str(), O_RDONLY);
            // dup2 puts the folder on the reader's own descriptor number, so its next read fails
            // with EISDIR while it still holds two buttons. Closing other leaves the reader's
            // number as the only descriptor for the folder.
            ASSERT_EQ(dup2(other, reader.fd), reader.fd);
            close(other);
        }
        EXPECT_EQ(poll(), (Changes{{kUp, 0}, {kSelect, 0}}));
        EXPECT_EQ(reader.fd, -1);
        EXPECT_EQ(reader.error, c.error);
        EXPECT_EQ(lowestFreeDescriptor(), freeBefore) << "a descriptor was left open";
        // In the deleted case this makes a new file at the same path, which the closed reader must
        // not pick up.
        writeMask(bit(kA));
        EXPECT_EQ(poll(), Changes{}) << "a closed reader reads nothing";
    }
}

TEST_F(GpioFile, WhatCannotBeReadIsNoSourceAndLeavesNothingOpen) {
    const std::string folder = dir + "/folder";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    // GPIO/x fails because GPIO is a regular file and not a folder. A folder can open and refuse
    // only when it is read, so a successful open alone does not make a source.
    const struct {
        std::string path;
        int error;
    } cases[] = {{dir + "/missing", ENOENT}, {folder, EISDIR}, {dir + "/GPIO/x", ENOTDIR}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const int freeBefore = lowestFreeDescriptor();
        EXPECT_EQ(z__wiz_openGpio(c.path.c_str(), &reader), 0);
        EXPECT_EQ(reader.error, c.error);
        EXPECT_EQ(reader.fd, -1);
        EXPECT_EQ(lowestFreeDescriptor(), freeBefore) << "a descriptor was left open";
    }
}

// ----- a stream ---------------------------------------------------------

class GpioPipe : public ::testing::Test {
protected:
    void SetUp() override {
        noted.clear();
        ASSERT_EQ(pipe(ends), 0);
        // Opening the pipe through /proc gives the reader a descriptor of its own by path, as it
        // would open the device, so the test's read end can be closed afterwards.
        const std::string path = "/proc/self/fd/" + std::to_string(ends[0]);
        ASSERT_EQ(z__wiz_openGpio(path.c_str(), &reader), 1) << reader.error;
        close(ends[0]);
        EXPECT_EQ(reader.kind, GpioKind::Stream);
        EXPECT_EQ(reader.seekable, 0);
    }
    void TearDown() override {
        z__wiz_closeGpio(&reader);
        if (ends[1] >= 0) close(ends[1]);
    }
    void send(const std::vector<uint32_t>& masks) {
        sendBytes(masks.data(), masks.size() * sizeof(uint32_t));
    }
    void sendBytes(const void* bytes, size_t size) {
        ASSERT_EQ(write(ends[1], bytes, size), static_cast<ssize_t>(size));
    }
    Changes poll() {
        seen.clear();
        z__wiz_readGpio(&reader, layout, recordChange, recordMask);
        return seen;
    }

    int ends[2] = {-1, -1};
    GpioReader reader{};
    GpioLayout layout = z__wiz_gpioDefaultLayout();
};

TEST_F(GpioPipe, MasksAreTakenInOrderAndAMaskInPartsOnceWhole) {
    EXPECT_EQ(poll(), Changes{}) << "an empty stream does not wait";
    const uint32_t a = bit(kA);
    sendBytes(&a, 3);
    EXPECT_EQ(poll(), Changes{});
    sendBytes(reinterpret_cast<const char*>(&a) + 3, 1);
    EXPECT_EQ(poll(), (Changes{{kA, 1}}));
    // a press and release in one poll, as SDL's queue gives them
    send({0, bit(kB), 0});
    // A is still held from the poll before, so the first 0 releases it; then B goes down and up.
    // Each of the three masks changes something, which keeps the poll reading.
    EXPECT_EQ(poll(), (Changes{{kA, 0}, {kB, 1}, {kB, 0}}));
    // a mask that changes nothing ends the poll, so a source that always
    // answers holds it for one read; what follows comes at the next
    send({bit(kUp), bit(kUp), bit(kSelect)});
    // The second Up mask equals the first and stops the poll with Select still in the pipe. The
    // next poll compares Select with Up: one release, one press.
    EXPECT_EQ(poll(), (Changes{{kUp, 1}}));
    EXPECT_EQ(poll(), (Changes{{kUp, 0}, {kSelect, 1}}));
}

// A writer that leaves is a script done writing: the buttons stay as it
// left them.
TEST_F(GpioPipe, AWriterThatLeavesKeepsTheButtons) {
    send({bit(kB)});
    EXPECT_EQ(poll(), (Changes{{kB, 1}}));
    close(ends[1]);
    ends[1] = -1;
    EXPECT_EQ(poll(), Changes{});
    // The end of a stream is not taken as a loss of the source, unlike the deleted file: the
    // descriptor stays open and B stays held.
    EXPECT_GE(reader.fd, 0);
    EXPECT_EQ(reader.held, bit(kB));
}

// ----- every bit, through the registry ------------------------------------

class GpioControls : public rig::FrameTest {};

TEST_F(GpioControls, EveryBitPressesTheControlOfItsNumberAlone) {
    std::vector<Input*> controls;
    for (const TargetButton& button : z__target_buttons)
        controls.push_back(z_input_set(button.name));
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    GpioReader reader{};
    ASSERT_EQ(z__wiz_openGpio(("/proc/self/fd/" + std::to_string(ends[0])).c_str(), &reader), 1);
    const GpioLayout layout = z__wiz_gpioDefaultLayout();
    // Runs on past the 18 buttons: for bits 18 to 31 no button's code equals n, so every control
    // has to read 0.
    for (int32_t n = 0; n < 32; n++) {
        SCOPED_TRACE(testing::Message() << "bit " << n);
        const uint32_t masks[] = {bit(n), 0};
        ASSERT_EQ(write(ends[1], &masks[0], 4), 4);
        // The mask callback may be null, and then no mask is noted. z__input_setButton takes the
        // changes in recordChange's place and passes them to the registry.
        z__wiz_readGpio(&reader, layout, z__input_setButton, nullptr);
        for (int32_t i = 0; i < Z__TARGET_BUTTONS; i++)
            EXPECT_EQ(z_input_get(controls[i]), z__target_buttons[i].code == n)
                << z__target_buttons[i].name;
        ASSERT_EQ(write(ends[1], &masks[1], 4), 4);
        z__wiz_readGpio(&reader, layout, z__input_setButton, nullptr);
        for (Input* control : controls) EXPECT_EQ(z_input_get(control), 0);
    }
    z__wiz_closeGpio(&reader);
    close(ends[0]);
    close(ends[1]);
    for (Input* control : controls) z_input_free(control);
}

// ----- the override file -------------------------------------------------

class GpioLayoutFile : public ScratchDirTest {
protected:
    GpioLayoutFile() : ScratchDirTest("zel_gpio_layout") {}
    GpioLayout read(const std::string& text) {
        const std::string path = dir + "/gpio.cfg";
        // The temporary stream is closed at the end of this statement, so the text is in the file
        // before it is read.
        std::ofstream(path) << text;
        GpioLayout layout = z__wiz_gpioDefaultLayout();
        z__wiz_readGpioLayout(path.c_str(), &layout, &outcome);
        return layout;
    }
    GpioOverride outcome{};
};

TEST_F(GpioLayoutFile, GoodLinesSetTheirButtonsWhateverTheirBlanksCaseAndEnds) {
    const GpioLayout layout = read(
        "// the bits as the owner found them\n"
        "# another comment\n"
        "A=20\n"
        "  b  =  21  \r\n"
        "SELECT=none\r\n"
        "\n"
        "volup=0\n"
        "Up=0\n"
        "A=22\n");  // a later line wins
    EXPECT_EQ(outcome.found, 1);
    // Six lines name a button, and both lines for A count though the second replaces the first.
    // The comments and the blank line count neither as taken nor as ignored.
    EXPECT_EQ(outcome.taken, 6);
    EXPECT_EQ(outcome.ignored, 0);
    const GpioLayout builtIn = z__wiz_gpioDefaultLayout();
    for (int32_t n = 0; n < Z__TARGET_BUTTONS; n++) {
        const int32_t expected = n == kA                               ? 22
                                 : n == kB                             ? 21
                                 : n == kSelect                        ? -1
                                 : n == z__wiz_buttonCode("wiz.VolUp") ? 0
                                                                       : builtIn.bitOf[n];
        EXPECT_EQ(layout.bitOf[n], expected) << n;
    }
    EXPECT_EQ(layout.pressedLevel, 1);
    // two buttons on one bit are both held by it; a button never read by none
    EXPECT_EQ(z__wiz_gpioButtons(bit(0), layout), bit(kUp) | bit(z__wiz_buttonCode("wiz.VolUp")));
    // Bits 9 and 12 were Select's and A's before the file; with Select unread and A moved to 22,
    // they hold nothing.
    EXPECT_EQ(z__wiz_gpioButtons(bit(kSelect) | bit(kA), layout), 0u);
    EXPECT_EQ(z__wiz_gpioButtons(bit(22), layout), bit(kA));
}

TEST_F(GpioLayoutFile, AClearBitCanMeanHeld) {
    const GpioLayout layout = read("pressed=0\n");
    EXPECT_EQ(outcome.taken, 1);
    EXPECT_EQ(z__wiz_gpioButtons(0xFFFFFFFFu, layout), 0u);
    // Every bit but 13 is set, and a clear bit means held, so B alone is down. With mask 0 all 18
    // buttons are: (1 << 18) - 1 is 0x3FFFF.
    EXPECT_EQ(z__wiz_gpioButtons(~bit(kB), layout), bit(kB));
    EXPECT_EQ(z__wiz_gpioButtons(0, layout), (1u << Z__TARGET_BUTTONS) - 1);
}

TEST_F(GpioLayoutFile, BadLinesAreIgnoredAndTheFirstFewSayWhy) {
    const GpioLayout layout = read(
        "Foo=3\n"
        "A=32\n"
        "A=\n"
        "B=x1\n"
        "just words\n"
        "pressed=2\n"
        "X=15\n");
    EXPECT_EQ(outcome.taken, 1);
    // The six are Foo, the three bad bits, the line without an equals sign and pressed=2. Only the
    // first four leave a text, as problems has room for no more.
    EXPECT_EQ(outcome.ignored, 6);
    const std::vector<std::string> problems(outcome.problems,
                                            outcome.problems + Z__WIZ_GPIO_PROBLEMS);
    EXPECT_EQ(problems, (std::vector<std::string>{
                            "\"Foo=3\": no button Foo",
                            "\"A=32\": a bit is 0 to 31 or none",
                            "\"A=\": a bit is 0 to 31 or none",
                            "\"B=x1\": a bit is 0 to 31 or none",
                        }));
    GpioLayout expected = z__wiz_gpioDefaultLayout();
    expected.bitOf[z__wiz_buttonCode("wiz.X")] = 15;
    EXPECT_EQ(std::vector<int8_t>(layout.bitOf, layout.bitOf + Z__TARGET_BUTTONS),
              std::vector<int8_t>(expected.bitOf, expected.bitOf + Z__TARGET_BUTTONS));
    EXPECT_EQ(layout.pressedLevel, 1);
}

TEST_F(GpioLayoutFile, NoFileLeavesTheLayoutAsItWas) {
    GpioLayout layout = z__wiz_gpioDefaultLayout();
    // 30 is not A's built-in bit, so a reader that reset the layout to the built-in one would be
    // caught.
    layout.bitOf[kA] = 30;
    z__wiz_readGpioLayout((dir + "/missing.cfg").c_str(), &layout, &outcome);
    EXPECT_EQ(outcome.found, 0);
    EXPECT_EQ(layout.bitOf[kA], 30);
}

// ----- the lines of the log ----------------------------------------------

// What write puts in a file, as text.
template <typename Write>
std::string textWritten(Write write) {
    FILE* out = tmpfile();
    write(out);
    std::string text;
    // The stream goes from writing to reading, which C allows only after a flush or a seek such as
    // this one.
    rewind(out);
    for (int ch; (ch = fgetc(out)) != EOF;) text += static_cast<char>(ch);
    fclose(out);
    return text;
}

TEST(GpioLines, LayoutAndMasksByJoystickNumber) {
    GpioLayout layout = z__wiz_gpioDefaultLayout();
    // layout is captured by reference, so the changes made to it further down show in the later
    // lines.
    const auto layoutLine = [&] {
        return textWritten([&](FILE* out) { z__wiz_writeGpioLayout(out, layout); });
    };
    const auto maskLine = [&](uint32_t mask) {
        return textWritten([&](FILE* out) { z__wiz_writeGpioMask(out, mask, layout); });
    };
    EXPECT_EQ(layoutLine(),
              "gpio layout: Up 0, UpLeft 1, Left 2, DownLeft 3, Down 4, DownRight 5, Right 6, "
              "UpRight 7, Menu 8, Select 9, L 10, R 11, A 12, B 13, X 14, Y 15, VolUp 16, "
              "VolDown 17; a set bit is a held button\n");
    // Bits 31, 13 and 0 add up to 0x80002001. Bit 31 belongs to no button, so it shows in the
    // number but gets no name.
    EXPECT_EQ(maskLine(bit(kB) | bit(kUp) | bit(31)), "gpio mask 0x80002001: wiz.Up wiz.B\n");
    EXPECT_EQ(maskLine(0), "gpio mask 0x00000000: no button\n");
    layout.bitOf[kUp] = -1;
    layout.pressedLevel = 0;
    const std::string line = layoutLine();
    const std::string end = "VolDown 17; a clear bit is a held button\n";
    EXPECT_EQ(line.substr(0, 22), "gpio layout: Up none, ");
    EXPECT_EQ(line.substr(line.size() - end.size()), end);
}

class GpioMaskRecord : public ScratchDirTest {
protected:
    GpioMaskRecord() : ScratchDirTest("zel_gpio_masks") {}
};

// Kept until the report is written, then appended as they come, each new
// one once, and the end of the record said once.
TEST_F(GpioMaskRecord, TheFirstDistinctMasksGoToTheFileAsTheyCome) {
    const GpioLayout layout = z__wiz_gpioDefaultLayout();
    const std::string path = dir + "/kestrom.log";
    GpioMaskLog log{};
    z__wiz_noteGpioMask(&log, 0, layout);
    z__wiz_noteGpioMask(&log, bit(kA), layout);
    z__wiz_noteGpioMask(&log, 0, layout);
    EXPECT_EQ(log.count, 2);
    std::ofstream(path) << "the report\n";
    snprintf(log.path, sizeof log.path, "%s", path.c_str());
    // written tells how many of the recorded masks are already in the file; at 2, the next new
    // mask is the first one appended.
    log.written = log.count;  // the report wrote those two
    z__wiz_noteGpioMask(&log, bit(kA), layout);
    z__wiz_noteGpioMask(&log, bit(kB), layout);
    EXPECT_EQ(textOf(path), "the report\ngpio mask 0x00002000: wiz.B\n")
        << "each line is in the file as soon as its mask came";
    // Three masks are recorded by now, so this adds 13 more, bits 0 to 12 each joined with bit 20,
    // up to the limit of 16. Bit 20 keeps them apart from the masks before.
    for (uint32_t mask = 1; log.count < Z__WIZ_GPIO_MASKS + 0; mask <<= 1)
        z__wiz_noteGpioMask(&log, mask | bit(20), layout);
    // The record is full: the first further mask writes the closing line, the second writes
    // nothing.
    z__wiz_noteGpioMask(&log, 77, layout);
    z__wiz_noteGpioMask(&log, 78, layout);
    const std::string text = textOf(path);
    std::istringstream lines(text);
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);) all.push_back(line);
    // One line of report, 14 masks (16 less the two kept before the file had a path) and one
    // closing line: 16 in all.
    ASSERT_EQ(all.size(), 1u + Z__WIZ_GPIO_MASKS - 2 + 1);
    EXPECT_EQ(all.back(), "gpio masks: the first 16 distinct ones are above; no more are recorded");
}

}  // namespace
