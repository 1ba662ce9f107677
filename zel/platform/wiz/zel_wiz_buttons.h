// The GP2X Wiz's own sources of its buttons, read together where SDL finds
// no joystick with buttons: the GPIO device and every event device whose
// keys stand for the Wiz's buttons. Each source keeps what it holds; a
// button is held while any source holds it, and only a change of that is
// handed on, so one button given by two sources is pressed once and let go
// once the last of them lets go. Built on both platforms: only the
// device's input hands it the device's nodes; a PC's tests hand it regular
// files, pipes and folders.
#pragma once
#include <cstdint>

#include "zel_wiz_events.h"
#include "zel_wiz_gpio.h"

// The most event devices read for buttons.
constexpr int32_t Z__WIZ_EVENT_READERS = 4;
// The GPIO device's number among the sources; event reader i is 1 + i.
constexpr int32_t Z__WIZ_GPIO_SOURCE = 0;
// How many sources can hold buttons.
constexpr int32_t Z__WIZ_BUTTON_SOURCES = 1 + Z__WIZ_EVENT_READERS;

// What each source holds: bit n for joystick number n.
struct ButtonHolds {
    uint32_t bySource[Z__WIZ_BUTTON_SOURCES];
};
// The buttons at least one source holds.
uint32_t z__wiz_heldButtons(const ButtonHolds& holds);
// Takes a source's press (1) or release (0) of a button and hands it to
// change only when it changes what the sources hold together: a press of a
// button another source holds, a release while another still holds it, a
// second press or a release of a button the source does not hold change
// nothing. A source or button number out of range is passed over.
void z__wiz_holdButton(ButtonHolds* holds, int32_t source, int32_t code, int32_t pressed,
                       ButtonChange change);

// Where the sources are opened from.
struct ButtonPaths {
    const char* gpio;  // the GPIO device
    const char* layoutFile;  // its override file, read when the device opens
    const char* inputFolder;  // the folder of the event devices
};
// The sources read for buttons, and what each holds.
struct ButtonSources {
    GpioReader gpio;  // closed (fd -1) unless the GPIO device is read
    int32_t gpioRead;  // 1 when it opened; else gpio.error says why not
    GpioLayout layout;
    GpioOverride layoutFile;
    EventReader readers[Z__WIZ_EVENT_READERS];
    int32_t readerCount;
    ButtonHolds holds;
};
// Opens the GPIO device (reading its override file when it opens) and every
// event device of the folder whose keys stand for at least one of the Wiz's
// buttons, into sources (whatever they held before is forgotten); 1 when
// any source opened.
int32_t z__wiz_openButtonSources(const ButtonPaths& paths, ButtonSources* sources);
// Reads every source once, without waiting, in the order GPIO device then
// event devices, and hands change each change of the buttons they hold
// together (note: each whole GPIO mask, or null). A GPIO device that
// vanishes lets go of what it held, and only that.
void z__wiz_pollButtonSources(ButtonSources* sources, ButtonChange change, GpioMaskNote note);
// Closes every source (nothing is handed on).
void z__wiz_closeButtonSources(ButtonSources* sources);
