// The GP2X Wiz's GPIO device as a source of its buttons: the bit layout and
// its override file, the non-blocking reader of the 4-byte mask, and the
// record of the first masks seen. Built on both platforms; every path is a
// parameter, so a PC's tests give regular files, pipes and folders.
#include "zel_wiz_gpio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kMaskBytes = 4;
constexpr int32_t kMaskBits = 32;
// The most masks one poll takes from a stream: a source that always has
// one ready must not hold the poll.
constexpr int32_t kStreamMasksPerPoll = 8;

static_assert(Z__TARGET_BUTTONS <= kMaskBits, "every button fits the mask");

// The joystick numbers are 0 .. Z__TARGET_BUTTONS - 1, each once, so they
// index the layout and the held buttons' bits.
constexpr bool numbersIndexTheButtons() {
    for (int32_t number = 0; number < Z__TARGET_BUTTONS; number++) {
        int32_t seen = 0;
        for (const TargetButton& button : z__target_buttons) seen += button.code == number;
        if (seen != 1) return false;
    }
    return true;
}
static_assert(numbersIndexTheButtons(), "the Wiz's joystick numbers must be 0..17, each once");

// The button's name after "wiz." by joystick number ("A" for 12).
const char* shortName(int32_t number) {
    for (const TargetButton& button : z__target_buttons) {
        if (button.code == number) return strchr(button.name, '.') + 1;
    }
    return "?";
}

const char* fullName(int32_t number) {
    for (const TargetButton& button : z__target_buttons) {
        if (button.code == number) return button.name;
    }
    return "?";
}

// The joystick number of a short name in any letter case, or -1.
int32_t numberOfName(const char* name) {
    for (int32_t number = 0; number < Z__TARGET_BUTTONS; number++) {
        if (strcasecmp(shortName(number), name) == 0) return number;
    }
    return -1;
}

// A decimal 0..31 or "none" (-1); -2 for anything else.
int32_t bitOfText(const char* text) {
    if (strcasecmp(text, "none") == 0) return -1;
    if (text[0] == '\0' || strlen(text) > 2) return -2;
    int32_t bit = 0;
    for (const char* digit = text; *digit != '\0'; digit++) {
        if (!isdigit(static_cast<unsigned char>(*digit))) return -2;
        bit = bit * 10 + (*digit - '0');
    }
    return bit < kMaskBits ? bit : -2;
}

void noteProblem(GpioOverride* outcome, const char* line, const char* why) {
    if (outcome->ignored < Z__WIZ_GPIO_PROBLEMS) {
        snprintf(outcome->problems[outcome->ignored], sizeof outcome->problems[0], "\"%.60s\": %s",
                 line, why);
    }
    outcome->ignored++;
}

// One line of the override file, already trimmed.
void applyLine(const char* line, GpioLayout* layout, GpioOverride* outcome) {
    if (strncmp(line, "//", 2) == 0 || line[0] == '#') return;
    const int32_t equals = z_str_firstIndex(line, '=');
    if (equals < 0) return noteProblem(outcome, line, "no \"=\"");
    char* rawName = z_str_sub(line, 0, equals);
    char* name = z_str_trim(rawName);
    char* value = z_str_trim(line + equals + 1);
    char why[80] = "";
    if (strcasecmp(name, "pressed") == 0) {
        if (strcmp(value, "0") == 0 || strcmp(value, "1") == 0)
            layout->pressedLevel = value[0] - '0';
        else
            snprintf(why, sizeof why, "pressed is 1 or 0");
    } else {
        const int32_t number = numberOfName(name);
        const int32_t bit = bitOfText(value);
        if (number < 0)
            snprintf(why, sizeof why, "no button %.40s", name);
        else if (bit == -2)
            snprintf(why, sizeof why, "a bit is 0 to 31 or none");
        else
            layout->bitOf[number] = static_cast<int8_t>(bit);
    }
    if (why[0] != '\0')
        noteProblem(outcome, line, why);
    else
        outcome->taken++;
    free(rawName);
    free(name);
    free(value);
}

// Gives up the reader: every button it held is released, as a source that
// can no longer say when they are let go must not leave them held.
void stop(GpioReader* reader, int error, ButtonChange change) {
    for (int32_t number = 0; number < Z__TARGET_BUTTONS; number++) {
        if (reader->held & (1u << number)) change(number, 0);
    }
    reader->held = 0;
    reader->error = error;
    z__wiz_closeGpio(reader);
}

// The first poll takes the buttons held at the open as they are, without
// a change: they count once released and pressed again.
void prime(GpioReader* reader, const GpioLayout& layout, GpioMaskNote note) {
    reader->primed = 1;
    if (!reader->haveMask) return;
    reader->held = z__wiz_gpioButtons(reader->mask, layout);
    if (note) note(reader->mask);
}

// A whole mask: the buttons it changes are handed on. Returns 1 when it
// changed any.
int32_t take(GpioReader* reader, const uint8_t* bytes, const GpioLayout& layout,
             ButtonChange change, GpioMaskNote note) {
    uint32_t mask;
    memcpy(&mask, bytes, sizeof mask);  // the processor's own byte order, as the device writes it
    reader->mask = mask;
    reader->haveMask = 1;
    if (note) note(mask);
    const uint32_t held = z__wiz_gpioButtons(mask, layout);
    const uint32_t changed = held ^ reader->held;
    reader->held = held;
    for (int32_t number = 0; number < Z__TARGET_BUTTONS; number++) {
        if (changed & (1u << number)) change(number, (held >> number) & 1u);
    }
    return changed != 0;
}

int32_t isTransient(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

// Reads the 4 bytes at offset 0: how many came, or -1 with errno set. A
// source that cannot be read at an offset after all is read as a stream
// from then on.
ssize_t readAtZero(GpioReader* reader, uint8_t* bytes) {
    const ssize_t got = pread(reader->fd, bytes, kMaskBytes, 0);
    if (got < 0 && errno == ESPIPE) reader->seekable = 0;
    return got;
}

// One poll of a seekable source. Returns 0 when it turned out to be a
// stream (then it is read as one).
int32_t readAtStart(GpioReader* reader, const GpioLayout& layout, ButtonChange change,
                    GpioMaskNote note) {
    struct stat info {};
    if (fstat(reader->fd, &info) == 0 && info.st_nlink == 0) {
        stop(reader, ENOENT, change);
        return 1;
    }
    uint8_t bytes[kMaskBytes];
    const ssize_t got = readAtZero(reader, bytes);
    if (!reader->seekable) return 0;
    if (got < 0) {
        if (!isTransient(errno)) stop(reader, errno, change);
        return 1;
    }
    if (static_cast<size_t>(got) == sizeof bytes) take(reader, bytes, layout, change, note);
    return 1;
}

// Mask by mask until nothing waits, a mask changes nothing (a device that
// always answers gives the same one again) or the poll's share is taken.
void readStream(GpioReader* reader, const GpioLayout& layout, ButtonChange change,
                GpioMaskNote note) {
    for (int32_t masks = 0; masks < kStreamMasksPerPoll;) {
        const ssize_t got = read(reader->fd, reader->partial + reader->partialBytes,
                                 kMaskBytes - reader->partialBytes);
        if (got == 0) return;
        if (got < 0) {
            if (!isTransient(errno)) stop(reader, errno, change);
            return;
        }
        reader->partialBytes += static_cast<uint32_t>(got);
        if (reader->partialBytes < kMaskBytes) continue;
        reader->partialBytes = 0;
        masks++;
        if (!take(reader, reader->partial, layout, change, note)) return;
    }
}

}  // namespace

GpioLayout z__wiz_gpioDefaultLayout() {
    GpioLayout layout{};
    for (int32_t number = 0; number < Z__TARGET_BUTTONS; number++)
        layout.bitOf[number] = static_cast<int8_t>(number);
    layout.pressedLevel = 1;
    return layout;
}

void z__wiz_readGpioLayout(const char* path, GpioLayout* layout, GpioOverride* outcome) {
    *outcome = GpioOverride{};
    const int fd = open(path, O_RDONLY | O_NONBLOCK);
    if (fd < 0) return;
    outcome->found = 1;
    // Any control character ends a line, so a file written with carriage
    // returns reads as well.
    FileReader* reader = z_file_adoptReader(fd);
    while (z_file_readLine(reader)) {
        char* line = z_str_trim(reader->line);
        if (line[0] != '\0') applyLine(line, layout, outcome);
        free(line);
    }
    z_file_freeReader(reader);
}

uint32_t z__wiz_gpioButtons(uint32_t mask, const GpioLayout& layout) {
    uint32_t held = 0;
    for (int32_t number = 0; number < Z__TARGET_BUTTONS; number++) {
        const int32_t bit = layout.bitOf[number];
        if (bit < 0) continue;
        if (static_cast<int32_t>((mask >> bit) & 1u) == layout.pressedLevel) held |= 1u << number;
    }
    return held;
}

// A source whose first read fails is no source; a stream is not read
// here, as a read would take a mask from it.
int32_t z__wiz_openGpio(const char* path, GpioReader* reader) {
    *reader = GpioReader{};
    reader->fd = open(path, O_RDONLY | O_NONBLOCK);
    if (reader->fd < 0) {
        reader->error = errno;
        return 0;
    }
    struct stat info {};
    fstat(reader->fd, &info);
    reader->kind = S_ISCHR(info.st_mode)                              ? GpioKind::Device
                   : S_ISREG(info.st_mode)                            ? GpioKind::RegularFile
                   : S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) ? GpioKind::Stream
                                                                      : GpioKind::Other;
    reader->seekable = lseek(reader->fd, 0, SEEK_CUR) >= 0;
    if (!reader->seekable) return 1;
    uint8_t bytes[kMaskBytes];
    const ssize_t got = readAtZero(reader, bytes);
    if (!reader->seekable) return 1;
    if (got < 0 && !isTransient(errno)) {
        reader->error = errno;
        z__wiz_closeGpio(reader);
        return 0;
    }
    if (got == static_cast<ssize_t>(sizeof bytes)) {
        memcpy(&reader->mask, bytes, sizeof reader->mask);
        reader->haveMask = 1;
    }
    return 1;
}

void z__wiz_readGpio(GpioReader* reader, const GpioLayout& layout, ButtonChange change,
                     GpioMaskNote note) {
    if (reader->fd < 0) return;
    if (!reader->primed) prime(reader, layout, note);
    if (reader->seekable && readAtStart(reader, layout, change, note)) return;
    readStream(reader, layout, change, note);
}

void z__wiz_closeGpio(GpioReader* reader) {
    if (reader->fd >= 0) close(reader->fd);
    reader->fd = -1;
}

void z__wiz_noteGpioMask(GpioMaskLog* log, uint32_t mask, const GpioLayout& layout) {
    for (int32_t i = 0; i < log->count; i++) {
        if (log->masks[i] == mask) return;
    }
    if (log->count == Z__WIZ_GPIO_MASKS) {
        if (log->full || log->path[0] == '\0') return;
        log->full = 1;
        if (FILE* out = fopen(log->path, "a")) {
            fprintf(out, "gpio masks: the first %d distinct ones are above; no more are recorded\n",
                    static_cast<int>(Z__WIZ_GPIO_MASKS));
            fclose(out);
        }
        return;
    }
    log->masks[log->count++] = mask;
    if (log->path[0] == '\0') return;
    if (FILE* out = fopen(log->path, "a")) {
        for (; log->written < log->count; log->written++)
            z__wiz_writeGpioMask(out, log->masks[log->written], layout);
        fclose(out);
    }
}

void z__wiz_writeGpioMask(FILE* out, uint32_t mask, const GpioLayout& layout) {
    fprintf(out, "gpio mask 0x%08X:", static_cast<unsigned>(mask));
    const uint32_t held = z__wiz_gpioButtons(mask, layout);
    if (held == 0) fputs(" no button", out);
    for (int32_t number = 0; number < Z__TARGET_BUTTONS; number++) {
        if (held & (1u << number)) fprintf(out, " %s", fullName(number));
    }
    fputc('\n', out);
}

void z__wiz_writeGpioLayout(FILE* out, const GpioLayout& layout) {
    fputs("gpio layout:", out);
    for (int32_t number = 0; number < Z__TARGET_BUTTONS; number++) {
        const char* separator = number == 0 ? " " : ", ";
        if (layout.bitOf[number] < 0)
            fprintf(out, "%s%s none", separator, shortName(number));
        else
            fprintf(out, "%s%s %d", separator, shortName(number),
                    static_cast<int>(layout.bitOf[number]));
    }
    fprintf(out, "; a %s bit is a held button\n", layout.pressedLevel ? "set" : "clear");
}
