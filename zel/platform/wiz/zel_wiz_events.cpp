// The kernel's event devices as a source of the GP2X Wiz's buttons: the key
// codes' meanings (one table), the event devices of a folder, their key
// bits, and the non-blocking reader. Built on both platforms; every path is
// a parameter, so a PC's tests give fake devices, FIFOs and pipes.
#include "zel_wiz_events.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "zel_wiz_facts.h"

namespace {

static_assert(Z__WIZ_KEY_CODES == KEY_MAX + 1, "the key mask must hold every key code");

constexpr uint32_t kWordBits = 8 * sizeof(unsigned long);
constexpr int32_t kPressed = 1;
constexpr int32_t kReleased = 0;

// One key code and the Wiz's button it stands for.
struct KeyMeaning {
    uint16_t code;
    int32_t button;
};

// The key codes by meaning: a keyboard's and a game pad's for each of the
// Wiz's buttons that has a standard code (the diagonals have none). The pad
// codes are the kernel's gamepad names: BTN_A is BTN_SOUTH, BTN_B BTN_EAST,
// BTN_X BTN_NORTH, BTN_Y BTN_WEST; BTN_DPAD_* are the pad's arrows. Enter
// stands for MENU as on a PC, where the tool binds it to the same control.
constexpr KeyMeaning kKeyMeanings[] = {
    {KEY_UP, z__wiz_buttonCode("wiz.Up")},
    {BTN_DPAD_UP, z__wiz_buttonCode("wiz.Up")},
    {KEY_DOWN, z__wiz_buttonCode("wiz.Down")},
    {BTN_DPAD_DOWN, z__wiz_buttonCode("wiz.Down")},
    {KEY_LEFT, z__wiz_buttonCode("wiz.Left")},
    {BTN_DPAD_LEFT, z__wiz_buttonCode("wiz.Left")},
    {KEY_RIGHT, z__wiz_buttonCode("wiz.Right")},
    {BTN_DPAD_RIGHT, z__wiz_buttonCode("wiz.Right")},
    {BTN_A, z__wiz_buttonCode("wiz.A")},
    {KEY_A, z__wiz_buttonCode("wiz.A")},
    {BTN_B, z__wiz_buttonCode("wiz.B")},
    {KEY_B, z__wiz_buttonCode("wiz.B")},
    {BTN_X, z__wiz_buttonCode("wiz.X")},
    {KEY_X, z__wiz_buttonCode("wiz.X")},
    {BTN_Y, z__wiz_buttonCode("wiz.Y")},
    {KEY_Y, z__wiz_buttonCode("wiz.Y")},
    {BTN_TL, z__wiz_buttonCode("wiz.L")},
    {KEY_L, z__wiz_buttonCode("wiz.L")},
    {BTN_TR, z__wiz_buttonCode("wiz.R")},
    {KEY_R, z__wiz_buttonCode("wiz.R")},
    {KEY_MENU, z__wiz_buttonCode("wiz.Menu")},
    {BTN_START, z__wiz_buttonCode("wiz.Menu")},
    {KEY_ENTER, z__wiz_buttonCode("wiz.Menu")},
    {KEY_KPENTER, z__wiz_buttonCode("wiz.Menu")},
    {KEY_SELECT, z__wiz_buttonCode("wiz.Select")},
    {BTN_SELECT, z__wiz_buttonCode("wiz.Select")},
    {KEY_VOLUMEUP, z__wiz_buttonCode("wiz.VolUp")},
    {KEY_VOLUMEDOWN, z__wiz_buttonCode("wiz.VolDown")},
};

// Every entry names a button of the Wiz, and no code has two meanings.
constexpr bool meaningsAreSound() {
    for (const KeyMeaning& one : kKeyMeanings) {
        if (one.button < 0 || one.code >= Z__WIZ_KEY_CODES) return false;
        int32_t seen = 0;
        for (const KeyMeaning& other : kKeyMeanings) seen += other.code == one.code;
        if (seen != 1) return false;
    }
    return true;
}
static_assert(meaningsAreSound(), "a key code without a Wiz button, or with two");

// "event" followed by digits only: the device's number, else -1.
int32_t eventNumber(const char* name) {
    if (strncmp(name, "event", 5) != 0 || name[5] == '\0' || strlen(name) > 5 + 9) return -1;
    int32_t number = 0;
    for (const char* digit = name + 5; *digit != '\0'; digit++) {
        if (*digit < '0' || *digit > '9') return -1;
        number = number * 10 + (*digit - '0');
    }
    return number;
}

// Keeps the max lowest numbers, ascending.
void insertSorted(int32_t* numbers, int32_t* count, int32_t max, int32_t number) {
    int32_t at = *count;
    while (at > 0 && numbers[at - 1] > number) at--;
    if (at >= max) return;
    const int32_t last = *count < max ? *count : max - 1;
    for (int32_t move = last; move > at; move--) numbers[move] = numbers[move - 1];
    numbers[at] = number;
    if (*count < max) (*count)++;
}

void handleEvent(const KernelInputEvent& event, ButtonChange change) {
    if (event.type != EV_KEY) return;
    if (event.value != kPressed && event.value != kReleased) return;
    const int32_t button = z__wiz_buttonOfKey(event.code);
    if (button >= 0) change(button, event.value == kPressed);
}

}  // namespace

int32_t z__wiz_buttonOfKey(uint32_t code) {
    for (const KeyMeaning& meaning : kKeyMeanings) {
        if (meaning.code == code) return meaning.button;
    }
    return -1;
}

int32_t z__wiz_hasKey(const KeyBits& keys, uint32_t code) {
    if (code >= Z__WIZ_KEY_CODES) return 0;
    return (keys.words[code / kWordBits] >> (code % kWordBits)) & 1u;
}

uint32_t z__wiz_buttonsOffered(const KeyBits& keys) {
    uint32_t buttons = 0;
    for (const KeyMeaning& meaning : kKeyMeanings) {
        if (z__wiz_hasKey(keys, meaning.code)) buttons |= 1u << meaning.button;
    }
    return buttons;
}

int32_t z__wiz_listEventDevices(const char* folder, int32_t* numbers, int32_t max) {
    DIR* entries = opendir(folder);
    if (entries == nullptr) return -errno;
    int32_t count = 0;
    while (const dirent* entry = readdir(entries)) {
        const int32_t number = eventNumber(entry->d_name);
        if (number >= 0) insertSorted(numbers, &count, max, number);
    }
    closedir(entries);
    return count;
}

// The name query is optional (a device may have none); the key query is
// what makes it a source of keys.
int z__wiz_openEventDevice(const char* folder, int32_t number, EventDevice* device) {
    *device = EventDevice{};
    device->number = number;
    char path[512];
    snprintf(path, sizeof path, "%s/event%d", folder, static_cast<int>(number));
    const int fd = open(path, O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        device->error = errno;
        return -1;
    }
    device->opened = 1;
    if (ioctl(fd, EVIOCGNAME(sizeof device->name - 1), device->name) < 0) device->name[0] = '\0';
    if (ioctl(fd, EVIOCGBIT(EV_KEY, sizeof device->keys.words), device->keys.words) < 0) {
        device->error = errno;
        device->keys = KeyBits{};
        close(fd);
        return -1;
    }
    return fd;
}

// Reads until the descriptor has nothing more: a short read means it is
// empty; nothing waiting (EAGAIN), an end of file or an error leave the
// rest to the next poll.
void z__wiz_readEvents(EventReader* reader, ButtonChange change) {
    constexpr size_t kRecord = sizeof(KernelInputEvent);
    uint8_t buffer[kRecord * 32];
    for (;;) {
        memcpy(buffer, reader->partial, reader->partialBytes);
        const size_t wanted = sizeof buffer - reader->partialBytes;
        const ssize_t got = read(reader->fd, buffer + reader->partialBytes, wanted);
        if (got <= 0) return;
        const size_t bytes = reader->partialBytes + static_cast<size_t>(got);
        size_t at = 0;
        for (; at + kRecord <= bytes; at += kRecord) {
            KernelInputEvent event;
            memcpy(&event, buffer + at, kRecord);
            handleEvent(event, change);
        }
        reader->partialBytes = static_cast<uint32_t>(bytes - at);
        memcpy(reader->partial, buffer + at, reader->partialBytes);
        if (static_cast<size_t>(got) < wanted) return;
    }
}

int32_t z__wiz_openEventReaders(const char* folder, EventReader* readers, int32_t max) {
    int32_t numbers[Z__WIZ_EVENT_DEVICES];
    const int32_t found = z__wiz_listEventDevices(folder, numbers, Z__WIZ_EVENT_DEVICES);
    int32_t opened = 0;
    for (int32_t i = 0; i < found && opened < max; i++) {
        EventDevice device;
        const int fd = z__wiz_openEventDevice(folder, numbers[i], &device);
        if (fd < 0) continue;
        if (z__wiz_buttonsOffered(device.keys) == 0) {
            close(fd);
            continue;
        }
        readers[opened++] = EventReader{fd, device.number, {}, 0};
    }
    return opened;
}

void z__wiz_closeEventReaders(EventReader* readers, int32_t count) {
    for (int32_t i = 0; i < count; i++) {
        close(readers[i].fd);
        readers[i].fd = -1;
    }
}
