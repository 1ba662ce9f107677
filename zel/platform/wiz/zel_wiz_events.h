// The kernel's event devices (/dev/input/event*) as a source of the GP2X
// Wiz's buttons, for when SDL finds no joystick (SDL 1.2's joystick driver
// ignores event devices that have keys but no axes): the folder's event
// devices, the key codes each offers, and the reader that maps the codes by
// their meaning to the Wiz's joystick button numbers, so bindings work
// unchanged. Built on both platforms: only the device's input and report
// hand it "/dev/input"; a PC's tests hand it folders of fake devices and
// pipes.
#pragma once
#include <cstddef>
#include <cstdint>

// One input event as the kernel writes it: seconds and microseconds as
// unsigned longs, then type, code and value: 16 bytes on the Wiz's 32-bit
// ARM, 24 on a 64-bit PC. <linux/input.h>'s struct input_event has this
// layout under musl 1.2 too (musl's 64-bit time_t comes with
// __USE_TIME_BITS64, which makes the header use two longs instead of a
// struct timeval), but it follows the C library's time_t; this record
// follows the kernel's alone.
struct KernelInputEvent {
    unsigned long seconds;
    unsigned long micros;
    uint16_t type;
    uint16_t code;
    int32_t value;  // EV_KEY: 1 pressed, 0 released, 2 held (repeat)
};
static_assert(sizeof(KernelInputEvent) == 2 * sizeof(unsigned long) + 8,
              "the record must have the kernel's layout");

// Takes one button's change: its joystick button number, 1 pressed or 0
// released.
using ButtonChange = void (*)(int32_t code, int32_t pressed);

// The Wiz's joystick button number a key code stands for, by its meaning
// (arrows, A/B/X/Y, the shoulders, menu, select, volume), or -1.
int32_t z__wiz_buttonOfKey(uint32_t code);

// Key codes the kernel's key bit query answers for, KEY_MAX + 1.
constexpr uint32_t Z__WIZ_KEY_CODES = 0x300;
// The kernel's key bit mask (EVIOCGBIT of EV_KEY), in its own unit, the
// unsigned long.
struct KeyBits {
    unsigned long
        words[(Z__WIZ_KEY_CODES + 8 * sizeof(unsigned long) - 1) / (8 * sizeof(unsigned long))];
};
// 1 when the mask offers the key code, else 0.
int32_t z__wiz_hasKey(const KeyBits& keys, uint32_t code);
// The Wiz's buttons the offered keys stand for: bit n for joystick button n.
uint32_t z__wiz_buttonsOffered(const KeyBits& keys);

// What one event device told about itself.
struct EventDevice {
    int32_t number;  // n of "eventn"
    int32_t opened;  // 1 when it opened (then error is the key query's)
    int error;  // 0, or the errno of the open or of the key query
    char name[80];  // EVIOCGNAME's answer; empty when it gave none
    KeyBits keys;  // all clear unless error is 0
};
// The most event devices of a folder looked at.
constexpr int32_t Z__WIZ_EVENT_DEVICES = 32;
// The numbers of the folder's entries named "event" and digits, ascending,
// at most max of them (the lowest); the count, or -errno when the folder
// cannot be read.
int32_t z__wiz_listEventDevices(const char* folder, int32_t* numbers, int32_t max);
// Opens folder/event<number> for reading without waiting (a FIFO opens
// too) and asks it for its name and key codes. Returns the open descriptor,
// or -1 with device->error set and nothing left open.
int z__wiz_openEventDevice(const char* folder, int32_t number, EventDevice* device);

// An event device read for buttons: its descriptor (non-blocking), its
// number, and the start of a record that has not come whole yet.
struct EventReader {
    int fd;
    int32_t number;
    uint8_t partial[sizeof(KernelInputEvent)];
    uint32_t partialBytes;
};
// Reads every record waiting on the reader, without waiting, and hands each
// press and release of a key that stands for a button to change; repeats,
// other event types and other keys are passed over. A record that comes in
// parts is handled once it is whole.
void z__wiz_readEvents(EventReader* reader, ButtonChange change);
// Opens every event device of the folder whose keys stand for at least one
// of the Wiz's buttons, at most max, into readers; returns how many.
int32_t z__wiz_openEventReaders(const char* folder, EventReader* readers, int32_t max);
// Closes the readers z__wiz_openEventReaders opened.
void z__wiz_closeEventReaders(EventReader* readers, int32_t count);
