// The GP2X Wiz's start report: gathers what SDL tells of its joysticks,
// reads the frame buffer's mode and line length (FBIOGET_VSCREENINFO,
// FBIOGET_FSCREENINFO) and the event devices' keys (EVIOCGBIT) from the
// paths it is given, and writes it all one fact a
// line. Built on both platforms; only the device's report gives it the
// device's nodes. It only reads: the frame buffer and the event devices are
// opened read-only and without waiting.
#include "zel_wiz_report.h"

#include <SDL.h>
#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "zel_wiz_facts.h"

namespace {

// A null driver, as when no video started, does not stop the read; only the name of another driver
// does. Each failure writes its own line and returns, so the rest of the report still follows, and
// each return after the open closes the descriptor first.
void writeFrameBuffer(FILE* out, const char* path, const char* driver) {
    if (driver != nullptr && strcmp(driver, Z__WIZ_FRAME_BUFFER_DRIVER) != 0) {
        fprintf(out, "frame buffer %s: not read, as SDL's video driver is %s\n", path, driver);
        return;
    }
    const int fd = open(path, O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        fprintf(out, "frame buffer %s: cannot open (%s)\n", path, strerror(errno));
        return;
    }
    fb_var_screeninfo mode{};
    if (ioctl(fd, FBIOGET_VSCREENINFO, &mode) != 0) {
        fprintf(out, "frame buffer %s: no mode (%s)\n", path, strerror(errno));
        close(fd);
        return;
    }
    fb_fix_screeninfo fixed{};
    const int askedFixed = ioctl(fd, FBIOGET_FSCREENINFO, &fixed);
    // Kept before close and fprintf, which may both overwrite errno. It means something only when
    // askedFixed is not 0; the mode is already known by then, so it is printed either way.
    const int fixedError = errno;
    close(fd);
    // Each colour is a width and the position of its lowest bit: a 5-6-5 pixel prints as red 5
    // bits at 11, green 6 at 5, blue 5 at 0.
    fprintf(out,
            "frame buffer %s: %ux%u, virtual %ux%u, %u bits per pixel; red %u bits at %u, green "
            "%u at %u, blue %u at %u, transparency %u at %u\n",
            path, mode.xres, mode.yres, mode.xres_virtual, mode.yres_virtual, mode.bits_per_pixel,
            mode.red.length, mode.red.offset, mode.green.length, mode.green.offset,
            mode.blue.length, mode.blue.offset, mode.transp.length, mode.transp.offset);
    if (askedFixed != 0) {
        fprintf(out, "frame buffer %s: no line length (%s)\n", path, strerror(fixedError));
        return;
    }
    // The id is a 16-byte array that need not end in a zero, so the precision keeps fprintf inside
    // it. The line length may exceed width times bytes per pixel: 320 pixels of 16 bits fill 640
    // bytes, and anything above that is padding a writer must step over.
    fprintf(out, "frame buffer %s: \"%.16s\", line_length %u bytes, %u bytes of memory\n", path,
            fixed.id, fixed.line_length, fixed.smem_len);
}

// Ends without a line break, because writeSurface uses it in the middle of one line and at the end
// of another.
void writePixels(FILE* out, const PixelFacts& pixels) {
    fprintf(out, "%d bits per pixel, masks red 0x%X green 0x%X blue 0x%X alpha 0x%X",
            static_cast<int>(pixels.bitsPerPixel), static_cast<unsigned>(pixels.red),
            static_cast<unsigned>(pixels.green), static_cast<unsigned>(pixels.blue),
            static_cast<unsigned>(pixels.alpha));
}

void writeSurface(FILE* out, const SurfaceFacts& surface) {
    // Without an opened surface none of its other fields are read, and the video format line is
    // left out too.
    if (!surface.opened) {
        fputs("SDL surface: none opened\n", out);
        return;
    }
    fprintf(out, "SDL surface: %dx%d, ", static_cast<int>(surface.width),
            static_cast<int>(surface.height));
    writePixels(out, surface.pixels);
    fprintf(out, ", pitch %d bytes, flags 0x%X; frames %s\n", static_cast<int>(surface.pitch),
            static_cast<unsigned>(surface.flags), surface.presentation);
    fputs("SDL video format: ", out);
    writePixels(out, surface.device);
    fputc('\n', out);
}

void writeTimer(FILE* out, const TimerFacts& timer) {
    fprintf(out, "monotonic clock: ticks every %u us (clock_getres)\n",
            static_cast<unsigned>(timer.tickMicros));
    // The text is both the flag and the reason: when it is not empty, the rate and the device name
    // are not looked at.
    if (timer.notMapped[0] != '\0') {
        fprintf(out, "hardware timer: not used: %s; the monotonic clock serves\n", timer.notMapped);
        return;
    }
    char rate[200];
    z__wiz_describeRate(timer.rate, rate, sizeof rate);
    // A mapped timer is not yet the one in use: its rate must also have proved steady, so this
    // line can name the hardware timer and still say that the monotonic clock serves.
    fprintf(
        out,
        "hardware timer: mapped from %s; checked from one tick of the clock to another, %s: %s\n",
        timer.device, rate,
        timer.rate.steady ? "the hardware timer serves"
                          : "off by more than allowed, so the monotonic clock serves");
}

void writeJoysticks(FILE* out, const JoystickFacts* joysticks, int32_t count) {
    fprintf(out, "joysticks SDL found: %d\n", static_cast<int>(count));
    for (int32_t i = 0; i < count; i++) {
        fprintf(out, "  joystick %d \"%s\": %d buttons\n", static_cast<int>(i), joysticks[i].name,
                static_cast<int>(joysticks[i].buttons));
    }
}

// Matches by event number, since the report opens devices with descriptors of its own. The sources
// are reached only after the search is known to have covered them; for any other search the answer
// is 0.
int32_t isRead(const StartFacts& facts, int32_t number) {
    const ButtonFacts& buttons = *facts.buttons;
    if (buttons.search != ButtonSearch::GpioAndEventDevices) return 0;
    for (int32_t i = 0; i < buttons.sources->readerCount; i++) {
        if (buttons.sources->readers[i].number == number) return 1;
    }
    return 0;
}

// Opens the device anew, apart from any reader the input holds on it, and only asks for its name
// and keys; no event is read here.
void writeEventDevice(FILE* out, const StartFacts& facts, int32_t number) {
    EventDevice device;
    const int fd = z__wiz_openEventDevice(facts.inputFolder, number, &device);
    fprintf(out, "  event%d", static_cast<int>(number));
    // The opened flag tells which step failed, the open or the key query. In both cases
    // z__wiz_openEventDevice has left nothing open, so there is nothing to close.
    if (fd < 0) {
        fprintf(out, ": %s (%s)\n", device.opened ? "no key codes" : "cannot open",
                strerror(device.error));
        return;
    }
    // The name and keys are already in the device record, so the descriptor is not needed for the
    // writing.
    close(fd);
    if (device.name[0] != '\0') fprintf(out, " \"%s\"", device.name);
    z__wiz_writeKeys(out, device.keys);
    if (isRead(facts, number)) fputs("; read for the buttons", out);
    fputc('\n', out);
}

void writeEventDevices(FILE* out, const StartFacts& facts) {
    int32_t numbers[Z__WIZ_EVENT_DEVICES];
    const int32_t found = z__wiz_listEventDevices(facts.inputFolder, numbers, Z__WIZ_EVENT_DEVICES);
    // A negative count is an errno with its sign turned: -2 becomes strerror(2), "No such file or
    // directory". A count of 0 is a readable folder without event devices.
    if (found < 0) {
        fprintf(out, "event devices in %s: cannot read the folder (%s)\n", facts.inputFolder,
                strerror(-found));
        return;
    }
    fprintf(out, "event devices in %s: %d\n", facts.inputFolder, static_cast<int>(found));
    for (int32_t i = 0; i < found; i++) writeEventDevice(out, facts, numbers[i]);
}

// With no default case, a compiler can warn when a new kind is left out here. The final return
// serves Other and any value outside the enum.
const char* gpioKindName(GpioKind kind) {
    switch (kind) {
        case GpioKind::Device:
            return "a character device";
        case GpioKind::RegularFile:
            return "a regular file";
        case GpioKind::Stream:
            return "a stream";
        case GpioKind::Other:
            break;
    }
    return "neither a device, a file nor a stream";
}

void writeGpioLines(FILE* out, const ButtonFacts& buttons) {
    const GpioOverride& file = buttons.sources->layoutFile;
    if (!file.found) {
        fprintf(out, "gpio layout file %s: none, so the built-in layout serves\n",
                buttons.layoutPath);
    } else {
        fprintf(out, "gpio layout file %s: %d line%s taken, %d ignored\n", buttons.layoutPath,
                static_cast<int>(file.taken), file.taken == 1 ? "" : "s",
                static_cast<int>(file.ignored));
        // The count covers every ignored line but only the first Z__WIZ_GPIO_PROBLEMS texts are
        // kept, so both limits are needed: with 6 ignored lines the heading says 6 and 4 are
        // shown.
        for (int32_t i = 0; i < file.ignored && i < Z__WIZ_GPIO_PROBLEMS; i++)
            fprintf(out, "  ignored %s\n", file.problems[i]);
    }
    z__wiz_writeGpioLayout(out, buttons.sources->layout);
    fprintf(out, "gpio masks: the first %d distinct ones, as they come:\n",
            static_cast<int>(Z__WIZ_GPIO_MASKS));
    for (int32_t i = 0; i < buttons.masks->count; i++)
        z__wiz_writeGpioMask(out, buttons.masks->masks[i], buttons.sources->layout);
}

// Every source read, in the input's order of preference (the GPIO device,
// then the event devices), then what was looked at and not taken; the
// GPIO device's layout and masks when it is read.
void writeSources(FILE* out, const ButtonFacts& buttons) {
    const ButtonSources& sources = *buttons.sources;
    const GpioReader& gpio = sources.gpio;
    if (!sources.gpioRead && sources.readerCount == 0) {
        fputs("buttons: none found", out);
    } else {
        // Built piece by piece into one line. With the GPIO device and two event devices read it
        // becomes: buttons: read from /dev/GPIO, a character device read at offset 0 each poll,
        // and event0 event2 (no joystick with buttons).
        fputs("buttons: read from", out);
        if (sources.gpioRead) {
            fprintf(out, " %s, %s read %s", buttons.gpioPath, gpioKindName(gpio.kind),
                    gpio.seekable ? "at offset 0 each poll" : "mask by mask");
        }
        if (sources.gpioRead && sources.readerCount > 0) fputs(", and", out);
        for (int32_t i = 0; i < sources.readerCount; i++)
            fprintf(out, " event%d", static_cast<int>(sources.readers[i].number));
    }
    fputs(" (no joystick with buttons", out);
    // z__wiz_openGpio leaves its reason in gpio.error, both when the open fails and when the first
    // read does.
    if (!sources.gpioRead)
        fprintf(out, "; %s: cannot open (%s)", buttons.gpioPath, strerror(gpio.error));
    if (sources.readerCount == 0) fputs("; no event device with keys of the Wiz's buttons", out);
    fputs(")\n", out);
    if (sources.gpioRead) writeGpioLines(out, buttons);
}

void writeButtons(FILE* out, const StartFacts& facts) {
    const ButtonFacts& buttons = *facts.buttons;
    switch (buttons.search) {
        case ButtonSearch::NotLookedFor:
            fputs("buttons: not looked for, as the input did not start\n", out);
            return;
        case ButtonSearch::Joystick:
            // The count is checked first, as the joystick list may be empty and then has no entry
            // 0 to read.
            fprintf(out, "buttons: SDL's joystick 0 (%d buttons)\n",
                    static_cast<int>(facts.joystickCount > 0 ? facts.joysticks[0].buttons : 0));
            return;
        case ButtonSearch::GpioAndEventDevices:
            writeSources(out, buttons);
            return;
    }
}

}  // namespace

// The array needs room for max entries; joysticks beyond that are dropped, and a negative answer
// from SDL counts as none.
int32_t z__wiz_sdlJoysticks(JoystickFacts* joysticks, int32_t max) {
    int32_t count = SDL_NumJoysticks();
    if (count < 0) count = 0;
    if (count > max) count = max;
    for (int32_t i = 0; i < count; i++) {
        const char* name = SDL_JoystickName(i);
        snprintf(joysticks[i].name, sizeof joysticks[i].name, "%s", name ? name : "");
        // An index already open (the input's joystick 0) is shared, not
        // opened twice, and stays open after this close.
        SDL_Joystick* joystick = SDL_JoystickOpen(i);
        // A joystick that will not open keeps its place in the list with 0 buttons, so the entries
        // stay in step with SDL's indexes.
        joysticks[i].buttons = joystick ? SDL_JoystickNumButtons(joystick) : 0;
        if (joystick) SDL_JoystickClose(joystick);
    }
    return count;
}

// Goes over the codes twice, because the count stands before the list. Continues the caller's line
// and ends without a line break: codes 103 and 108 give ": 2 key codes: 103 108", then the part
// about the buttons.
void z__wiz_writeKeys(FILE* out, const KeyBits& keys) {
    int32_t count = 0;
    for (uint32_t code = 0; code < Z__WIZ_KEY_CODES; code++) count += z__wiz_hasKey(keys, code);
    fprintf(out, ": %d key codes", static_cast<int>(count));
    const char* separator = ": ";
    for (uint32_t code = 0; code < Z__WIZ_KEY_CODES; code++) {
        if (!z__wiz_hasKey(keys, code)) continue;
        fprintf(out, "%s%u", separator, static_cast<unsigned>(code));
        separator = " ";
    }
    const uint32_t buttons = z__wiz_buttonsOffered(keys);
    if (buttons == 0) {
        fputs("; none of the Wiz's buttons", out);
        return;
    }
    fputs("; the Wiz's buttons:", out);
    for (const TargetButton& button : z__target_buttons) {
        // The button's joystick number is its bit: 0x3000 has bits 12 and 13 set, which are wiz.A
        // and wiz.B.
        if (buttons & (1u << button.code)) fprintf(out, " %s", button.name);
    }
}

// The surface, timer and button facts are followed without a check, so they must be given even for
// a failed start; only failure and videoDriver may be null.
void z__wiz_writeStartReport(FILE* out, const StartFacts& facts) {
    const FrameworkProgram program = z__framework_program();
    fprintf(out, "%s %s, compiled %s: start report\n", program.title, program.version,
            program.compiled);
    utsname system{};
    if (uname(&system) == 0)
        fprintf(out, "kernel: %s %s (%s)\n", system.sysname, system.release, system.machine);
    if (facts.failure != nullptr)
        fprintf(out, "start: failed: %s\n", facts.failure);
    else
        fputs("start: every module started\n", out);
    fprintf(out, "video driver: %s\n", facts.videoDriver ? facts.videoDriver : "none started");
    writeFrameBuffer(out, facts.frameBuffer, facts.videoDriver);
    writeSurface(out, *facts.surface);
    writeTimer(out, *facts.timer);
    writeJoysticks(out, facts.joysticks, facts.joystickCount);
    writeEventDevices(out, facts);
    // Stays last: the list of GPIO masks then ends the report, and masks appended to the file
    // later continue it.
    writeButtons(out, facts);
}

int32_t z__wiz_saveStartReport(const char* path, const StartFacts& facts) {
    char line[600];
    FILE* out = fopen(path, "w");
    if (out != nullptr) {
        z__wiz_writeStartReport(out, facts);
        // Asked before fclose, after which the stream may not be used. fclose writes out what is
        // still buffered and can itself fail, as on a full disk, so success needs both answers.
        const int32_t failed = ferror(out);
        if (fclose(out) == 0 && !failed) {
            snprintf(line, sizeof line, "start report written to %s", path);
            z__framework_log(line);
            return 1;
        }
    }
    snprintf(line, sizeof line, "cannot write the start report %s (%s)", path, strerror(errno));
    z__framework_log(line);
    return 0;
}

// A link whose target fills the whole buffer may have been cut, so it does
// not count.
void z__wiz_reportPath(const char* selfLink, const char* argv0, const char* name, char* path,
                       size_t size) {
    char program[1024];
    const ssize_t length = readlink(selfLink, program, sizeof program - 1);
    const char* from = nullptr;
    // readlink adds no ending zero, so one byte was held back for it. A length of 1023 fills the
    // rest and is refused.
    if (length > 0 && static_cast<size_t>(length) < sizeof program - 1) {
        program[length] = '\0';
        from = program;
    } else if (argv0 != nullptr && strchr(argv0, '/') != nullptr) {
        // A bare program name was found through the search path and tells nothing of its folder,
        // so only an argv0 with a slash is used.
        from = argv0;
    }
    // With the name report.txt, /opt/game/run gives /opt/game/report.txt and /run gives
    // /report.txt; with no slash known, the bare name falls in the working folder.
    const char* slash = from ? strrchr(from, '/') : nullptr;
    if (slash == nullptr)
        snprintf(path, size, "%s", name);
    else if (slash == from)
        snprintf(path, size, "/%s", name);
    else
        snprintf(path, size, "%.*s/%s", static_cast<int>(slash - from), from, name);
}
