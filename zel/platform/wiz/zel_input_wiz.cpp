// Input on the GP2X Wiz: its 18 buttons. SDL's joystick 0, when it has
// buttons, serves alone (SDL then sends them itself). Else the GPIO
// device's 4-byte mask of the buttons' states and the kernel's event
// devices whose keys stand for the Wiz's buttons are read together, once
// per poll, without waiting: each keeps what it holds, and a button is
// held while any of them holds it. Both give the joystick's button numbers,
// so bindings work unchanged. Owns those sources, the record of the GPIO
// device's first masks, and what was looked at, for the start report.
#include "zel_platform.h"
#include "zel_wiz_buttons.h"
#include "zel_wiz_device.h"

namespace {

ButtonSources sources{};
GpioMaskLog masks{};
ButtonFacts facts{ButtonSearch::NotLookedFor, Z__WIZ_GPIO, Z__WIZ_GPIO_LAYOUT_FILE, &sources,
                  &masks};

void noteMask(uint32_t mask) { z__wiz_noteGpioMask(&masks, mask, sources.layout); }

}  // namespace

// The Wiz's buttons are the target's, which the input module registers.
void z__platform_registerButtons(List*) {}

// SDL's joystick with buttons serves alone: it may be one of the same
// devices (SDL's driver reads event devices that have axes, and the
// firmware's own SDL reads the GPIO device), whose presses would then come
// twice.
int32_t z__platform_openButtons(int32_t joystickButtons) {
    if (joystickButtons > 0) {
        facts.search = ButtonSearch::Joystick;
        return 0;
    }
    facts.search = ButtonSearch::GpioAndEventDevices;
    return z__wiz_openButtonSources({Z__WIZ_GPIO, Z__WIZ_GPIO_LAYOUT_FILE, Z__WIZ_INPUT_FOLDER},
                                    &sources);
}

void z__platform_pollButtons() {
    if (facts.search == ButtonSearch::GpioAndEventDevices)
        z__wiz_pollButtonSources(&sources, z__framework_setButton, noteMask);
}

void z__platform_closeButtons() {
    if (facts.search == ButtonSearch::GpioAndEventDevices) z__wiz_closeButtonSources(&sources);
}

const ButtonFacts& z__wiz_buttonFacts() { return facts; }

GpioMaskLog* z__wiz_gpioMasks() { return &masks; }
