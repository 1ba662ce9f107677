// The GP2X Wiz's buttons as its GPIO device gives them: a 4-byte mask of
// the buttons' states, bit n for the button whose joystick number is n
// (the numbers of the input registry, Up 0 ... VolDown 17). Holds the
// bit layout (the registry's numbers, or an owner's override file), the
// non-blocking reader that turns changes of the mask into the same button
// changes SDL's joystick gives, and the record of the first masks seen,
// appended to the start report's file as they come. Built on both
// platforms: only the device's input hands it "/dev/GPIO"; a PC's tests
// hand it regular files, pipes and folders.
#pragma once
#include <cstdint>
#include <cstdio>

#include "zel_wiz_events.h"
#include "zel_wiz_facts.h"

// Which bit of the mask each button is, and which level means held.
struct GpioLayout {
    int8_t bitOf[Z__TARGET_BUTTONS];  // by joystick number: bit 0..31, or -1 (never read)
    int32_t pressedLevel;  // 1: a set bit is a held button; 0: a clear one
};
// The built-in layout: bit n is the button of joystick number n, a set bit
// held.
GpioLayout z__wiz_gpioDefaultLayout();

// The override file's name, read from the working folder (the program's
// own when the firmware starts it).
inline constexpr const char* Z__WIZ_GPIO_LAYOUT_FILE = "gpio.cfg";
// The most ignored lines an override's outcome keeps.
constexpr int32_t Z__WIZ_GPIO_PROBLEMS = 4;
// What reading an override file did.
struct GpioOverride {
    int32_t found;  // 1 when the file opened
    int32_t taken;  // lines that set a button or the level
    int32_t ignored;  // lines that did not, all of them counted
    char problems[Z__WIZ_GPIO_PROBLEMS][120];  // the first few: "\"Foo=3\": no button Foo"
};
// Reads the override file at path into layout (which starts as the caller
// gives it): one setting a line, "Name=bit" (a button's name after "wiz.",
// in any letter case, and a bit 0..31 or "none"), or "pressed=1" / "pressed=0";
// blanks around either side are ignored, and "//" or "#" starts a comment
// line. Any other line is ignored and kept in outcome. A missing file
// leaves the layout as it was.
void z__wiz_readGpioLayout(const char* path, GpioLayout* layout, GpioOverride* outcome);
// The buttons a mask holds under layout: bit n for joystick number n.
uint32_t z__wiz_gpioButtons(uint32_t mask, const GpioLayout& layout);

// What a GPIO source is, for the report.
enum class GpioKind : int32_t { Device, RegularFile, Stream, Other };
// The GPIO device read for buttons: its descriptor (non-blocking; -1 once
// closed), how it is read, the last whole mask and the buttons it holds.
struct GpioReader {
    int fd = -1;
    GpioKind kind;
    int32_t seekable;  // 1: each poll reads the 4 bytes at offset 0; 0: a stream
    int32_t haveMask;  // 1 once a whole mask was read
    int32_t primed;  // 1 once the first poll took the buttons held at the open
    uint32_t mask;  // the last whole mask
    uint32_t held;  // the buttons it holds: bit n for joystick number n
    uint8_t partial[4];  // a stream's mask that has not come whole yet
    uint32_t partialBytes;
    int error;  // why it could not be opened, or why it stopped (0: neither)
};
// Opens the GPIO device at path for reading without waiting and reads it
// once: a device or file read at offset 0 must give 4 bytes or fewer
// without an error; a stream is not read yet. Returns 1 with reader open,
// or 0 with nothing left open and reader->error set.
int32_t z__wiz_openGpio(const char* path, GpioReader* reader);
// Takes one whole mask as it was read.
using GpioMaskNote = void (*)(uint32_t mask);
// Reads the device once, without waiting, and hands each button whose
// state a new mask changes to change (null note: the masks are not
// noted). A device or regular file is read at offset 0 (fewer than 4
// bytes, as while a file is being rewritten, keep the last whole mask); a
// stream is read mask by mask until nothing waits, its parts kept until
// the mask is whole. The buttons held when the reader opened count only
// once released and pressed again, as SDL's joystick gives no event for
// them. A file that is deleted, or a read that fails, releases every
// button it held and closes the reader for good (reader->error says why);
// an empty stream or one whose writer left keeps the buttons as they are.
void z__wiz_readGpio(GpioReader* reader, const GpioLayout& layout, ButtonChange change,
                     GpioMaskNote note);
// Closes the reader (if it is still open).
void z__wiz_closeGpio(GpioReader* reader);

// How many distinct masks the record keeps.
constexpr int32_t Z__WIZ_GPIO_MASKS = 16;
// The first distinct masks seen, and the file they are appended to once
// the start report is written (empty path: they are only kept).
struct GpioMaskLog {
    char path[1100];
    uint32_t masks[Z__WIZ_GPIO_MASKS];
    int32_t count;
    int32_t written;  // how many of them the file has
    int32_t full;  // 1 once the end of the record was said
};
// Keeps mask when it is new and there is room, and appends it to the
// file, opened, written and closed at once so that it stays there whatever
// happens next; once the record is full, one last line says so.
void z__wiz_noteGpioMask(GpioMaskLog* log, uint32_t mask, const GpioLayout& layout);
// One mask's line: "gpio mask 0x00003000: wiz.A wiz.B" ("no button" when it
// holds none), buttons by joystick number.
void z__wiz_writeGpioMask(FILE* out, uint32_t mask, const GpioLayout& layout);
// The layout's line: "gpio layout: Up 0, UpLeft 1, ..., VolDown 17; a set
// bit is a held button" (a button never read: "Up none").
void z__wiz_writeGpioLayout(FILE* out, const GpioLayout& layout);
