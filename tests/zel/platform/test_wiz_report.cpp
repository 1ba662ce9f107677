// The Wiz's start report, written on harmless paths: a regular file,
// /dev/null and missing paths for the frame buffer, a folder of fake event
// devices (a regular file, a FIFO, a dangling link) for /dev/input, and
// facts of the clock and the joysticks as the device would gather them;
// the text is checked line by line. Also where the report goes, and its
// file written or refused.
#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <SDL.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/wiz/zel_wiz_report.h"
#include "support/key_mask.h"
#include "support/scratch_dir.h"
#include "zel.h"

namespace {

// A path that cannot be opened gives an empty string, which is what the refused report below is
// compared with.
std::string textOf(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The report as text.
std::string reportOf(const StartFacts& facts) {
    // tmpfile gives an unnamed file for both writing and reading; the rewind between the two is
    // what C asks for when a stream changes direction, and fclose removes the file.
    FILE* out = tmpfile();
    z__wiz_writeStartReport(out, facts);
    std::string text;
    rewind(out);
    for (int ch; (ch = fgetc(out)) != EOF;) text += static_cast<char>(ch);
    fclose(out);
    return text;
}

// The report's line that starts with prefix, or "" when there is none.
std::string lineOf(const std::string& report, const std::string& prefix) {
    // Matches at the start of a line only, and the first such line wins: "SDL " finds the surface
    // line and not the video format line below it.
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) return line;
    return "";
}

std::string kernelLine() {
    // The running kernel is asked, so the expected line fits whatever machine the tests run on.
    utsname system{};
    uname(&system);
    return std::string("kernel: ") + system.sysname + " " + system.release + " (" + system.machine +
           ")";
}

// Asking a regular file or /dev/null for a frame buffer mode fails with ENOTTY. The texts are
// copied into strings, as strerror may reuse its buffer at the next call.
const std::string kNoTty = strerror(ENOTTY);
const std::string kNoKeys = strerror(keyQueryError());
const std::string kNoEntry = strerror(ENOENT);

// A scratch folder with a regular file standing for the frame buffer and a
// folder of fake event devices, and facts of a clock that kept time and of
// one joystick with the Wiz's 18 buttons.
class ReportTest : public ScratchDirTest {
protected:
    ReportTest() : ScratchDirTest("zel_report") {}
    void SetUp() override {
        ScratchDirTest::SetUp();
        zel_defaults();
        zel_set("title", "Kestrom");
        zel_set("version", "1.1");
        zel_set("compiled", "2024-05-01 12:00");
        frameBuffer = dir + "/fb0";
        inputFolder = dir + "/input";
        ASSERT_EQ(close(open(frameBuffer.c_str(), O_CREAT | O_WRONLY, 0644)), 0);
        ASSERT_EQ(mkdir(inputFolder.c_str(), 0755), 0);
        // The three entries stand for the ways a device can fail: event0 and event1 open but have
        // no key codes, event3 does not open. There is no event2, so the numbers listed are 0, 1
        // and 3.
        ASSERT_EQ(close(open((inputFolder + "/event0").c_str(), O_CREAT | O_WRONLY, 0644)), 0);
        ASSERT_EQ(mkfifo((inputFolder + "/event1").c_str(), 0644), 0);
        ASSERT_EQ(symlink((dir + "/gone").c_str(), (inputFolder + "/event3").c_str()), 0);
        // In order: the source of the timer, the monotonic clock's tick in us, the reason the
        // timer is unused (none here), and the check. That holds the timer's count, the clock's
        // count, the deviation allowed and the verdict. 50012 of 50000 is written as 100.0 %.
        timer = TimerFacts{"/dev/mem", 1, "", {50012, 50000, 2501, 1}};
        joystick = JoystickFacts{"GP2X Wiz buttons", 18};
        sources = ButtonSources{};
        sources.gpio.error = ENOENT;
        sources.layout = z__wiz_gpioDefaultLayout();
        // buttons, and facts below, hold pointers to the members here, so a test changes timer,
        // sources or masks and the next reportOf shows it without building facts again.
        buttons = ButtonFacts{ButtonSearch::Joystick, "/dev/GPIO", "gpio.cfg", &sources, &masks};
        // The first format is the surface's, 16 bits with red, green and blue in 5, 6 and 5 of
        // them; the second is the video format, 32 bits.
        surface = SurfaceFacts{1,
                               320,
                               240,
                               640,
                               0,
                               {16, 0xF800, 0x07E0, 0x001F, 0},
                               {32, 0xFF0000, 0xFF00, 0xFF, 0},
                               "copied into it whole"};
        // facts keeps the character pointers of frameBuffer and inputFolder, so those strings must
        // not change after this; tests that want another path set the pointer in facts.
        facts = StartFacts{nullptr,   "fbcon", frameBuffer.c_str(), &surface, &timer,
                           &joystick, 1,       inputFolder.c_str(), &buttons};
    }

    std::string frameBuffer, inputFolder;
    SurfaceFacts surface{};
    TimerFacts timer{};
    JoystickFacts joystick{};
    ButtonSources sources{};
    GpioMaskLog masks{};
    ButtonFacts buttons{};
    StartFacts facts{};
};

TEST_F(ReportTest, TellsEveryFactOneALine) {
    // The whole text is compared, so a line added, lost or moved fails here, while most other
    // tests look at single lines. Masks are written in hexadecimal without leading zeros: 0x07E0
    // comes out as 0x7E0.
    const std::string expected =
        "Kestrom 1.1, compiled 2024-05-01 12:00: start report\n" + kernelLine() +
        "\n"
        "start: every module started\n"
        "video driver: fbcon\n"
        "frame buffer " +
        frameBuffer + ": no mode (" + kNoTty +
        ")\n"
        "SDL surface: 320x240, 16 bits per pixel, masks red 0xF800 green 0x7E0 blue 0x1F alpha "
        "0x0, pitch 640 bytes, flags 0x0; frames copied into it whole\n"
        "SDL video format: 32 bits per pixel, masks red 0xFF0000 green 0xFF00 blue 0xFF alpha 0x0\n"
        "monotonic clock: ticks every 1 us (clock_getres)\n"
        "hardware timer: mapped from /dev/mem; checked from one tick of the clock to another, it "
        "counted 50012 us while the monotonic clock counted 50000 us (100.0 %; 2501 us allowed): "
        "the hardware timer serves\n"
        "joysticks SDL found: 1\n"
        "  joystick 0 \"GP2X Wiz buttons\": 18 buttons\n"
        "event devices in " +
        inputFolder +
        ": 3\n"
        "  event0: no key codes (" +
        kNoKeys +
        ")\n"
        "  event1: no key codes (" +
        kNoKeys +
        ")\n"
        "  event3: cannot open (" +
        kNoEntry +
        ")\n"
        "buttons: SDL's joystick 0 (18 buttons)\n";
    EXPECT_EQ(reportOf(facts), expected);
}

// The frame buffer is read unless SDL drives another video driver (then it
// is not the screen's); with no driver started it is read, as the mode
// tells why SDL could not start one.
TEST_F(ReportTest, FrameBufferIsReadUnlessSdlDrivesAnotherDriver) {
    // The dummy case names a path that does not exist and still expects no error in its line: the
    // report has to decide by the driver before it tries to open anything.
    const struct {
        const char* driver;
        std::string path;
        std::string line;
    } cases[] = {
        {"dummy", "/nonexistent/fb0",
         "frame buffer /nonexistent/fb0: not read, as SDL's video driver is dummy"},
        {nullptr, "/nonexistent/fb0",
         "frame buffer /nonexistent/fb0: cannot open (" + kNoEntry + ")"},
        {"fbcon", "/dev/null", "frame buffer /dev/null: no mode (" + kNoTty + ")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        facts.videoDriver = c.driver;
        facts.frameBuffer = c.path.c_str();
        const std::string report = reportOf(facts);
        EXPECT_EQ(lineOf(report, "video driver: "),
                  std::string("video driver: ") + (c.driver ? c.driver : "none started"));
        EXPECT_EQ(lineOf(report, "frame buffer "), c.line);
    }
}

TEST_F(ReportTest, TimerLineSaysWhichClockServesAndWhy) {
    // A reason that is not empty means the timer could not be used, and its counts, all 0, are
    // left out. With no reason the verdict, the last number, picks the ending: 218100 is 18100 off
    // 200000, within the 20000 allowed, so that timer still serves.
    const struct {
        TimerFacts timer;
        const char* line;
    } cases[] = {
        {{"/dev/mem", 10000, "cannot open /dev/mem (Permission denied)", {0, 0, 0, 0}},
         "hardware timer: not used: cannot open /dev/mem (Permission denied); the monotonic "
         "clock serves"},
        {{"/dev/mem",
          10000,
          "timer not readable: its first read in /dev/mem gave SIGBUS (Bus error)",
          {0, 0, 0, 0}},
         "hardware timer: not used: timer not readable: its first read in /dev/mem gave SIGBUS "
         "(Bus error); the monotonic clock serves"},
        {{"/dev/mem", 10000, "", {0, 200000, 20000, 0}},
         "hardware timer: mapped from /dev/mem; checked from one tick of the clock to another, it "
         "counted 0 us while the monotonic clock counted 200000 us (0.0 %; 20000 us allowed): off "
         "by more than allowed, so the monotonic clock serves"},
        {{"/dev/mem", 10000, "", {218100, 200000, 20000, 1}},
         "hardware timer: mapped from /dev/mem; checked from one tick of the clock to another, it "
         "counted 218100 us while the monotonic clock counted 200000 us (109.0 %; 20000 us "
         "allowed): the hardware timer serves"},
    };
    for (const auto& c : cases) {
        timer = c.timer;
        const std::string report = reportOf(facts);
        EXPECT_EQ(lineOf(report, "hardware timer: "), c.line);
        EXPECT_EQ(lineOf(report, "monotonic clock: "),
                  "monotonic clock: ticks every 10000 us (clock_getres)");
    }
}

// Every source read is named, the GPIO device before the event devices,
// then what was looked at and not taken, and only that.
TEST_F(ReportTest, ButtonsLineNamesEverySourceReadAndWhatWasPassedOver) {
    const std::string noGpio = "/dev/GPIO: cannot open (" + kNoEntry + ")";
    const std::string noEvents = "no event device with keys of the Wiz's buttons";
    const std::string gpioRead = "/dev/GPIO, a regular file read at offset 0 each poll";
    // The joystick case has a GPIO device and two readers filled in and still expects neither in
    // the line. In the GPIO and event device cases, what is read is named first and what was not
    // found goes into the brackets.
    const struct {
        ButtonSearch search;
        int32_t gpioRead;
        int32_t readerCount;
        std::string line;
    } cases[] = {
        {ButtonSearch::NotLookedFor, 0, 0, "buttons: not looked for, as the input did not start"},
        {ButtonSearch::Joystick, 1, 2, "buttons: SDL's joystick 0 (18 buttons)"},
        {ButtonSearch::GpioAndEventDevices, 1, 2,
         "buttons: read from " + gpioRead + ", and event4 event2 (no joystick with buttons)"},
        {ButtonSearch::GpioAndEventDevices, 1, 0,
         "buttons: read from " + gpioRead + " (no joystick with buttons; " + noEvents + ")"},
        {ButtonSearch::GpioAndEventDevices, 0, 2,
         "buttons: read from event4 event2 (no joystick with buttons; " + noGpio + ")"},
        {ButtonSearch::GpioAndEventDevices, 0, 0,
         "buttons: none found (no joystick with buttons; " + noGpio + "; " + noEvents + ")"},
    };
    sources.gpio.kind = GpioKind::RegularFile;
    sources.gpio.seekable = 1;
    // The readers are named in the order they have here, event4 before event2, not sorted by
    // number.
    sources.readers[0] = EventReader{-1, 4, {}, 0};
    sources.readers[1] = EventReader{-1, 2, {}, 0};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        buttons.search = c.search;
        sources.gpioRead = c.gpioRead;
        sources.gpio.error = c.gpioRead ? 0 : ENOENT;
        // Both readers stay filled in; the count alone decides how many of them are named.
        sources.readerCount = c.readerCount;
        const std::string report = reportOf(facts);
        EXPECT_EQ(lineOf(report, "buttons: "), c.line);
        // Under Joystick the GPIO lines stay away even with gpioRead at 1, so both conditions are
        // needed.
        const int32_t gpioServes = c.search == ButtonSearch::GpioAndEventDevices && c.gpioRead;
        EXPECT_EQ(lineOf(report, "gpio layout: ") != "", gpioServes)
            << "the GPIO device's lines when it is read, and only then";
    }
}

TEST_F(ReportTest, TheGpioDeviceReadGivesItsLayoutAndMasks) {
    buttons.search = ButtonSearch::GpioAndEventDevices;
    sources.gpioRead = 1;
    sources.gpio.kind = GpioKind::Device;
    sources.gpio.seekable = 1;
    sources.gpio.error = 0;
    masks.count = 2;
    masks.masks[0] = 0;
    masks.masks[1] = 1u << 13;
    // Both reports below end in this text, as neither the layout nor the masks change between
    // them.
    const std::string tail =
        "gpio layout: Up 0, UpLeft 1, Left 2, DownLeft 3, Down 4, DownRight 5, Right 6, UpRight "
        "7, Menu 8, Select 9, L 10, R 11, A 12, B 13, X 14, Y 15, VolUp 16, VolDown 17; a set "
        "bit is a held button\n"
        "gpio masks: the first 16 distinct ones, as they come:\n"
        "gpio mask 0x00000000: no button\n"
        "gpio mask 0x00002000: wiz.B\n";
    std::string report = reportOf(facts);
    EXPECT_EQ(report.substr(report.find("buttons: ")),
              "buttons: read from /dev/GPIO, a character device read at offset 0 each poll (no "
              "joystick with buttons; no event device with keys of the Wiz's buttons)\n"
              "gpio layout file gpio.cfg: none, so the built-in layout serves\n" +
                  tail);
    GpioOverride& layoutFile = sources.layoutFile;
    layoutFile.found = 1;
    layoutFile.taken = 1;
    // Five ignored lines against four texts: the number written comes from this count, and the
    // lines below it are the four texts that were kept.
    layoutFile.ignored = 5;
    for (int32_t i = 0; i < Z__WIZ_GPIO_PROBLEMS; i++)
        snprintf(layoutFile.problems[i], sizeof layoutFile.problems[i], "\"Foo=%d\": no button Foo",
                 static_cast<int>(i));
    sources.gpio.kind = GpioKind::Stream;
    sources.gpio.seekable = 0;
    sources.readers[0] = EventReader{-1, 0, {}, 0};
    sources.readerCount = 1;
    report = reportOf(facts);
    EXPECT_EQ(report.substr(report.find("buttons: ")),
              "buttons: read from /dev/GPIO, a stream read mask by mask, and event0 (no joystick "
              "with buttons)\n"
              "gpio layout file gpio.cfg: 1 line taken, 5 ignored\n"
              "  ignored \"Foo=0\": no button Foo\n"
              "  ignored \"Foo=1\": no button Foo\n"
              "  ignored \"Foo=2\": no button Foo\n"
              "  ignored \"Foo=3\": no button Foo\n" +
                  tail);
}

TEST_F(ReportTest, AFailedStartAndAMissingInputFolderAreSaid) {
    facts.failure = "no video mode 320x240x16: No available video device";
    facts.videoDriver = nullptr;
    // opened at 0 has to hide the size and masks still set from SetUp, leaving one line that says
    // none opened.
    surface.opened = 0;
    buttons.search = ButtonSearch::NotLookedFor;
    // Kept in a variable because facts holds only the pointer, which has to stay valid until
    // reportOf is done.
    const std::string missing = dir + "/no-input";
    facts.inputFolder = missing.c_str();
    const std::string report = reportOf(facts);
    EXPECT_EQ(lineOf(report, "start: "),
              "start: failed: no video mode 320x240x16: No available video device");
    EXPECT_EQ(lineOf(report, "SDL "), "SDL surface: none opened");
    EXPECT_EQ(lineOf(report, "buttons: "), "buttons: not looked for, as the input did not start");
    EXPECT_EQ(lineOf(report, "event devices in "),
              "event devices in " + missing + ": cannot read the folder (" + kNoEntry + ")");
    // The prefix has the two blanks of a device's own line, so this looks for listed devices and
    // not for the heading checked above.
    EXPECT_EQ(lineOf(report, "  event"), "");
}

TEST(ReportKeys, CodesAscendingThenTheButtonsInTableOrder) {
    // The first case's codes come out of order and name Up twice, as 103 and 544: both codes are
    // written, ascending, but the button once. 116 is KEY_POWER, counted among the codes though it
    // belongs to no button.
    const struct {
        KeyBits keys;
        const char* text;
    } cases[] = {
        {maskOf({KEY_MENU, KEY_DOWN, KEY_UP, KEY_POWER, BTN_DPAD_UP}),
         ": 5 key codes: 103 108 116 139 544; the Wiz's buttons: wiz.Up wiz.Down wiz.Menu"},
        {maskOf({KEY_POWER}), ": 1 key codes: 116; none of the Wiz's buttons"},
        {maskOf({}), ": 0 key codes; none of the Wiz's buttons"},
    };
    for (const auto& c : cases) {
        FILE* out = tmpfile();
        z__wiz_writeKeys(out, c.keys);
        std::string text;
        rewind(out);
        for (int ch; (ch = fgetc(out)) != EOF;) text += static_cast<char>(ch);
        fclose(out);
        EXPECT_EQ(text, c.text);
    }
}

// ----- the report's file ------------------------------------------------

TEST_F(ReportTest, FileIsWrittenOrTheLogSaysWhyNot) {
    const std::string path = dir + "/kestrom.log";
    const std::string unwritable = dir + "/missing/kestrom.log";
    struct {
        std::string path;
        int32_t written;
        std::string log;
    } cases[] = {
        {path, 1, "zel: start report written to " + path + "\n"},
        {unwritable, 0,
         "zel: cannot write the start report " + unwritable + " (" + kNoEntry + ")\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        testing::internal::CaptureStdout();
        const int32_t written = z__wiz_saveStartReport(c.path.c_str(), facts);
        // What was printed may still sit in stdout's buffer; without the flush the captured text
        // could miss it.
        fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.log);
        EXPECT_EQ(written, c.written);
        // After a success the file holds what reportOf gives for the same facts; after a refusal
        // there is no file and textOf gives an empty string.
        EXPECT_EQ(textOf(c.path), c.written ? reportOf(facts) : "");
    }
    // A write that fails only when the file is closed (a full card) is no
    // report either.
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
    testing::internal::CaptureStdout();
    EXPECT_EQ(z__wiz_saveStartReport("/dev/full", facts), 0);
    fflush(stdout);
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(),
        "zel: cannot write the start report /dev/full (" + std::string(strerror(ENOSPC)) + ")\n");
}

// The program's folder from the link to it, else from argument zero,
// else the working folder.
TEST_F(ReportTest, GoesToTheProgramsFolder) {
    const std::string link = dir + "/exe";
    const std::string rootLink = dir + "/root-exe";
    const std::string missing = dir + "/no-exe";
    // Only the link's own text is read, so its target need not exist.
    ASSERT_EQ(symlink("/mnt/sd/game/kestrom/kestrom.gpe", link.c_str()), 0);
    ASSERT_EQ(symlink("/kestrom.gpe", rootLink.c_str()), 0);
    // The first case shows that the link beats argument zero. A program in the root folder gives
    // /kestrom.log with one slash, and a name without a slash gives a bare kestrom.log. A regular
    // file is no link, so argument zero decides as it does for a missing one.
    const struct {
        std::string selfLink;
        const char* argv0;
        std::string path;
    } cases[] = {
        {link, "elsewhere/kestrom.gpe", "/mnt/sd/game/kestrom/kestrom.log"},
        {rootLink, nullptr, "/kestrom.log"},
        {missing, "game/kestrom/kestrom.gpe", "game/kestrom/kestrom.log"},
        {missing, "./kestrom.gpe", "./kestrom.log"},
        {missing, "/kestrom.gpe", "/kestrom.log"},
        {missing, "kestrom.gpe", "kestrom.log"},
        {missing, nullptr, "kestrom.log"},
        {frameBuffer, "game/kestrom.gpe", "game/kestrom.log"},  // not a link
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selfLink + " " + (c.argv0 ? c.argv0 : "(none)"));
        char path[256];
        z__wiz_reportPath(c.selfLink.c_str(), c.argv0, "kestrom.log", path, sizeof path);
        EXPECT_EQ(std::string(path), c.path);
    }
}

TEST(ReportJoysticks, NoneWhileSdlsJoystickIsNotStarted) {
    // Needs a process in which no test has left SDL's joysticks started; otherwise the count would
    // depend on the machine.
    ASSERT_EQ(SDL_WasInit(SDL_INIT_JOYSTICK), 0u);
    JoystickFacts joysticks[Z__WIZ_JOYSTICKS];
    EXPECT_EQ(z__wiz_sdlJoysticks(joysticks, Z__WIZ_JOYSTICKS), 0);
}

}  // namespace
