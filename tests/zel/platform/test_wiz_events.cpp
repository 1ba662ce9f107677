// The kernel's event devices as the Wiz's buttons: records in the kernel's
// layout fed through a pipe to the reader (presses, releases, what it passes
// over, records that come in parts), the key codes' meanings reaching the
// bound controls through the input registry, the key bits, and the folder's
// event devices, here regular files, FIFOs, folders and dangling links.
#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "platform/wiz/zel_wiz_events.h"
#include "platform/wiz/zel_wiz_facts.h"
#include "support/descriptors.h"
#include "support/devices_rig.h"
#include "support/key_mask.h"
#include "support/scratch_dir.h"

namespace {

using Changes = std::vector<std::pair<int32_t, int32_t>>;  // (button, pressed)

// The reader hands changes to a plain function with no context argument, so they gather in this
// variable; EventPipe::poll clears it before each read.
Changes seen;
void recordChange(int32_t code, int32_t pressed) { seen.emplace_back(code, pressed); }

// The two leading numbers fill the fields ahead of type and are the same in each record, so no
// expectation here rests on them. The type defaults to EV_KEY; the cases of another type pass
// their own.
KernelInputEvent key(uint16_t code, int32_t value, uint16_t type = EV_KEY) {
    return KernelInputEvent{1234, 5678, type, code, value};
}

// A pipe standing in for an event device: the reader's end does not wait.
struct DevicePipe {
    EventReader reader{-1, 0, {}, 0};
    int writer = -1;

    // A constructor cannot use gtest's ASSERT macros, so a pipe that fails leaves both ends at -1,
    // and the tests check reader.fd before they send.
    DevicePipe() {
        int ends[2];
        if (pipe(ends) != 0) return;
        // Without this flag a read of an empty pipe would block while the writer is open, and the
        // polls that expect no changes would hang.
        fcntl(ends[0], F_SETFL, O_NONBLOCK);
        reader.fd = ends[0];
        writer = ends[1];
    }
    ~DevicePipe() {
        close(reader.fd);
        closeWriter();
    }
    // The writer goes back to -1 so that the destructor does not close the same number again after
    // a test has closed it early.
    void closeWriter() {
        if (writer >= 0) close(writer);
        writer = -1;
    }
    void send(const std::vector<KernelInputEvent>& records) {
        sendBytes(reinterpret_cast<const char*>(records.data()),
                  records.size() * sizeof(KernelInputEvent));
    }
    void sendBytes(const char* bytes, size_t size) {
        ASSERT_EQ(write(writer, bytes, size), static_cast<ssize_t>(size));
    }
};

class EventPipe : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_GE(device.reader.fd, 0); }
    void send(const std::vector<KernelInputEvent>& records) { device.send(records); }
    void sendBytes(const char* bytes, size_t size) { device.sendBytes(bytes, size); }
    Changes poll() {
        seen.clear();
        z__wiz_readEvents(&device.reader, recordChange);
        return seen;
    }

    DevicePipe device;
};

const int32_t kUp = z__wiz_buttonCode("wiz.Up");
const int32_t kB = z__wiz_buttonCode("wiz.B");

TEST_F(EventPipe, PressesAndReleasesOfButtonKeysAloneAreHandedOn) {
    const struct {
        const char* what;
        std::vector<KernelInputEvent> records;
        Changes changes;
    } cases[] = {
        {"press and release", {key(KEY_UP, 1), key(KEY_UP, 0)}, {{kUp, 1}, {kUp, 0}}},
        {"synchronisation records between",
         {key(KEY_UP, 1), key(SYN_REPORT, 0, EV_SYN)},
         {{kUp, 1}}},
        // a held key's repeats would press a control again after its unpress
        {"repeats of a held key",
         {key(BTN_B, 1), key(BTN_B, 2), key(BTN_B, 2), key(BTN_B, 0)},
         {{kB, 1}, {kB, 0}}},
        {"a key of no button", {key(KEY_POWER, 1), key(KEY_ESC, 1)}, {}},
        {"another type with a key's code", {key(KEY_UP, 1, EV_MSC), key(KEY_UP, 1, EV_ABS)}, {}},
        {"a value that is no state of a key", {key(KEY_UP, 7), key(KEY_UP, -1)}, {}},
    };
    // The cases share one pipe and one reader, so a record left behind by one would turn up in the
    // next; the second poll of each case catches it first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        send(c.records);
        EXPECT_EQ(poll(), c.changes);
        EXPECT_EQ(poll(), Changes{}) << "each record is handled once";
    }
}

TEST_F(EventPipe, ARecordInPartsIsHandledOnceWhole) {
    const KernelInputEvent press = key(KEY_ENTER, 1);
    const char* bytes = reinterpret_cast<const char*>(&press);
    sendBytes(bytes, 5);
    EXPECT_EQ(poll(), Changes{});
    // After 5 bytes and then size - 6 the record lacks exactly one byte, so the reader has to keep
    // the parts over two polls without handing anything on.
    sendBytes(bytes + 5, sizeof press - 5 - 1);
    EXPECT_EQ(poll(), Changes{});
    // the last byte, then a whole record behind it in the same read
    sendBytes(bytes + sizeof press - 1, 1);
    // The pipe now holds one byte plus a whole record. The reader has to finish the press with
    // that byte and start the release right behind it; a slip of one byte would garble the
    // release.
    send({key(KEY_ENTER, 0)});
    const int32_t menu = z__wiz_buttonCode("wiz.Menu");
    EXPECT_EQ(poll(), (Changes{{menu, 1}, {menu, 0}}));
}

TEST_F(EventPipe, OnePollTakesEverythingWaitingAndNeverWaits) {
    std::vector<KernelInputEvent> many;
    Changes expected;
    for (int32_t i = 0; i < 100; i++) {
        // Even i gives value 1 and odd i gives 0, so the run is 50 presses, each followed by its
        // release, and leaves Select let go.
        many.push_back(key(KEY_SELECT, i % 2 == 0));
        expected.emplace_back(z__wiz_buttonCode("wiz.Select"), i % 2 == 0);
    }
    send(many);
    EXPECT_EQ(poll(), expected);
    EXPECT_EQ(poll(), Changes{}) << "an empty pipe is left at once";
    // With the writer gone a read returns 0 instead of failing with EAGAIN, so this is the
    // reader's other way of finding nothing.
    device.closeWriter();
    EXPECT_EQ(poll(), Changes{}) << "a closed pipe is left at once";
}

// ----- the meanings, through the registry --------------------------------

// Every button of the Wiz bound as a control of its own, on the framework
// started up to input.
class MeaningTest : public rig::FrameTest {
protected:
    void SetUp() override {
        rig::FrameTest::SetUp();
        // Controls are added in the table's order, which pressed() relies on to match controls[i]
        // with z__target_buttons[i].
        for (const TargetButton& button : z__target_buttons)
            controls.push_back(z_input_set(button.name));
    }
    void TearDown() override {
        for (Input* control : controls) z_input_free(control);
        rig::FrameTest::TearDown();
    }
    // The names of the controls that read pressed.
    std::vector<std::string> pressed() {
        std::vector<std::string> names;
        for (int32_t i = 0; i < Z__TARGET_BUTTONS; i++)
            if (z_input_get(controls[i])) names.push_back(z__target_buttons[i].name);
        return names;
    }
    std::vector<Input*> controls;
};

// A keyboard's and a game pad's code for each button, by the kernel's names.
TEST_F(MeaningTest, EachKeyPressesTheControlOfItsMeaningAlone) {
    const struct {
        uint16_t code;
        const char* button;  // null: none
    } cases[] = {
        {KEY_UP, "wiz.Up"},
        {BTN_DPAD_UP, "wiz.Up"},
        {KEY_DOWN, "wiz.Down"},
        {BTN_DPAD_DOWN, "wiz.Down"},
        {KEY_LEFT, "wiz.Left"},
        {BTN_DPAD_LEFT, "wiz.Left"},
        {KEY_RIGHT, "wiz.Right"},
        {BTN_DPAD_RIGHT, "wiz.Right"},
        {BTN_A, "wiz.A"},
        {KEY_A, "wiz.A"},
        {BTN_B, "wiz.B"},
        {KEY_B, "wiz.B"},
        {BTN_X, "wiz.X"},
        {KEY_X, "wiz.X"},
        {BTN_Y, "wiz.Y"},
        {KEY_Y, "wiz.Y"},
        {BTN_TL, "wiz.L"},
        {KEY_L, "wiz.L"},
        {BTN_TR, "wiz.R"},
        {KEY_R, "wiz.R"},
        {KEY_MENU, "wiz.Menu"},
        {BTN_START, "wiz.Menu"},
        {KEY_ENTER, "wiz.Menu"},
        {KEY_KPENTER, "wiz.Menu"},
        {KEY_SELECT, "wiz.Select"},
        {BTN_SELECT, "wiz.Select"},
        {KEY_VOLUMEUP, "wiz.VolUp"},
        {KEY_VOLUMEDOWN, "wiz.VolDown"},
        {BTN_C, nullptr},
        {BTN_Z, nullptr},
        {BTN_TL2, nullptr},
        {BTN_MODE, nullptr},
        {KEY_ESC, nullptr},
        {KEY_SPACE, nullptr},
        {KEY_POWER, nullptr},
        {KEY_HOME, nullptr},
    };
    DevicePipe device;
    ASSERT_GE(device.reader.fd, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "key code " << c.code);
        const std::vector<std::string> expected =
            c.button ? std::vector<std::string>{c.button} : std::vector<std::string>{};
        // Checks the key's meaning directly, where -1 stands for no button, before the same code
        // goes the whole way through pipe, reader and registry.
        EXPECT_EQ(z__wiz_buttonOfKey(c.code), c.button ? z__wiz_buttonCode(c.button) : -1);
        device.send({key(c.code, 1)});
        z__wiz_readEvents(&device.reader, z__input_setButton);
        EXPECT_EQ(pressed(), expected);
        // The release comes before the next code, or a control still held would show up in the
        // next case's list. A code with no button gives an empty list both times.
        device.send({key(c.code, 0)});
        z__wiz_readEvents(&device.reader, z__input_setButton);
        EXPECT_EQ(pressed(), std::vector<std::string>{});
    }
}

// ----- key bits ---------------------------------------------------------

uint32_t bitOf(const char* button) { return 1u << z__wiz_buttonCode(button); }

TEST(KeyBits, TheOfferedKeysTellWhichButtonsTheDeviceHas) {
    const struct {
        const char* what;
        std::vector<uint32_t> codes;
        // Bit n stands for the button of code n: A is 12, R is 11 and Select is 9, so the pad case
        // expects 0x1A00.
        uint32_t buttons;
    } cases[] = {
        {"nothing", {}, 0},
        {"no key of a button", {KEY_POWER, KEY_ESC, KEY_SPACE}, 0},
        {"two codes of one button", {KEY_UP, BTN_DPAD_UP}, bitOf("wiz.Up")},
        {"a pad's buttons past the first words",
         {BTN_A, BTN_TR, BTN_SELECT},
         bitOf("wiz.A") | bitOf("wiz.R") | bitOf("wiz.Select")},
        {"the volume and the last key code",
         {KEY_VOLUMEUP, KEY_VOLUMEDOWN, KEY_MAX},
         bitOf("wiz.VolUp") | bitOf("wiz.VolDown")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const KeyBits bits = maskOf(c.codes);
        EXPECT_EQ(z__wiz_buttonsOffered(bits), c.buttons);
        for (uint32_t code : c.codes) EXPECT_EQ(z__wiz_hasKey(bits, code), 1) << code;
        // KEY_MAX + 1 is the first code the mask has no bit for; the answer has to be 0 without
        // looking beyond the mask's end.
        EXPECT_EQ(z__wiz_hasKey(bits, KEY_MAX + 1), 0) << "past the mask";
    }
}

// ----- the folder's event devices ---------------------------------------

// A folder of things named like event devices that are none: a regular
// file, a FIFO (which must not make an open wait), a folder and a
// dangling link, beside names that are not event devices.
class EventFolder : public ScratchDirTest {
protected:
    EventFolder() : ScratchDirTest("zel_events") {}
    void SetUp() override {
        ScratchDirTest::SetUp();
        const std::string at = dir + "/";
        // One assertion covers both calls: an open that fails gives -1, and closing -1 fails too.
        ASSERT_EQ(close(open((at + "event0").c_str(), O_CREAT | O_WRONLY, 0644)), 0);
        ASSERT_EQ(mkfifo((at + "event1").c_str(), 0644), 0);
        ASSERT_EQ(mkdir((at + "event10").c_str(), 0755), 0);
        // The target is not made, so the name is listed, but opening it follows the link and fails
        // with ENOENT.
        ASSERT_EQ(symlink((at + "gone").c_str(), (at + "event2").c_str()), 0);
        for (const char* other : {"mouse0", "eventx", "event", "event3x", "js0"})
            ASSERT_EQ(close(open((at + other).c_str(), O_CREAT | O_WRONLY, 0644)), 0);
    }
};

TEST_F(EventFolder, ListsTheEventDevicesByNumber) {
    int32_t numbers[8] = {};
    ASSERT_EQ(z__wiz_listEventDevices(dir.c_str(), numbers, 8), 4);
    // As text event10 would sort before event2; the expected order shows that the numbers
    // themselves are compared.
    EXPECT_EQ(std::vector<int32_t>(numbers, numbers + 4), (std::vector<int32_t>{0, 1, 2, 10}));
    ASSERT_EQ(z__wiz_listEventDevices(dir.c_str(), numbers, 2), 2);
    EXPECT_EQ(std::vector<int32_t>(numbers, numbers + 2), (std::vector<int32_t>{0, 1}))
        << "the lowest numbers are kept";
    // A folder that cannot be listed gives a negative errno in place of a count, so callers can
    // tell it from a folder without event devices.
    EXPECT_EQ(z__wiz_listEventDevices((dir + "/missing").c_str(), numbers, 8), -ENOENT);
    EXPECT_EQ(z__wiz_listEventDevices((dir + "/event0").c_str(), numbers, 8), -ENOTDIR);
}

TEST_F(EventFolder, WhatHasNoKeysIsClosedAgainAndSaysWhy) {
    const int noKeys = keyQueryError();
    ASSERT_NE(noKeys, 0);
    const struct {
        int32_t number;
        int32_t opened;
        int error;
    } cases[] = {
        {0, 1, noKeys},  // regular file
        {1, 1, noKeys},  // FIFO
        {10, 1, noKeys},  // folder
        {2, 0, ENOENT},  // dangling link
        {7, 0, ENOENT},  // no such entry
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "event" << c.number);
        // The system hands out the lowest free descriptor number, so a descriptor left open by the
        // call makes this number rise.
        const int freeBefore = lowestFreeDescriptor();
        EventDevice device;
        // The call has to fill number, opened, error and keys even when it returns -1, as the
        // checks below read them. opened tells an entry that opened but offers no keys (1) from
        // one that would not open (0).
        EXPECT_EQ(z__wiz_openEventDevice(dir.c_str(), c.number, &device), -1);
        EXPECT_EQ(device.number, c.number);
        EXPECT_EQ(device.opened, c.opened);
        EXPECT_EQ(device.error, c.error);
        EXPECT_EQ(z__wiz_buttonsOffered(device.keys), 0u);
        EXPECT_EQ(lowestFreeDescriptor(), freeBefore) << "a descriptor was left open";
    }
    const int freeBefore = lowestFreeDescriptor();
    EventReader readers[4];
    // Here a missing folder counts as no readers, 0, unlike the negative errno of
    // z__wiz_listEventDevices.
    EXPECT_EQ(z__wiz_openEventReaders(dir.c_str(), readers, 4), 0);
    EXPECT_EQ(z__wiz_openEventReaders((dir + "/missing").c_str(), readers, 4), 0);
    EXPECT_EQ(lowestFreeDescriptor(), freeBefore) << "a descriptor was left open";
}

}  // namespace
