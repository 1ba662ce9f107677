// Input on the GP2X Wiz: its 18 buttons, from the first source that has
// them: SDL's joystick 0 when it has buttons (SDL then sends them itself),
// else the GPIO device's 4-byte mask of the buttons' states, else the
// kernel's event devices whose keys stand for the Wiz's buttons. The GPIO
// device and the event devices are read once per poll, without waiting,
// and give the joystick's button numbers, so bindings work unchanged.
// Owns those readers, the GPIO layout and the record of its first masks,
// and what was looked at, for the start report.
#include "zel_pack_input.h"
#include "zel_platform.h"
#include "zel_wiz_device.h"
#include "zel_wiz_facts.h"

namespace {

constexpr int32_t kMaxReaders = 4;

EventReader readers[kMaxReaders];
int32_t readerCount = 0;
GpioReader gpio{-1, GpioKind::Other, 0, 0, 0, 0, 0, {}, 0, 0};
GpioLayout layout = z__wiz_gpioDefaultLayout();
GpioOverride layoutFile{};
GpioMaskLog masks{};
ButtonFacts facts{ButtonSource::NotLookedFor,
                  Z__WIZ_GPIO,
                  &gpio,
                  Z__WIZ_GPIO_LAYOUT_FILE,
                  &layoutFile,
                  &layout,
                  &masks,
                  readers,
                  0};

void noteMask(uint32_t mask) { z__wiz_noteGpioMask(&masks, mask, layout); }

}  // namespace

void z__platform_registerButtons(List* registry) { z__wiz_registerButtons(registry); }

// One source only: two that report the same buttons would press each one
// twice, the second time after a control had taken the first press.
int32_t z__platform_openButtons(int32_t joystickButtons) {
    readerCount = 0;
    facts.readerCount = 0;
    if (joystickButtons > 0) {
        facts.source = ButtonSource::Joystick;
        return 0;
    }
    if (z__wiz_openGpio(Z__WIZ_GPIO, &gpio)) {
        layout = z__wiz_gpioDefaultLayout();
        z__wiz_readGpioLayout(Z__WIZ_GPIO_LAYOUT_FILE, &layout, &layoutFile);
        facts.source = ButtonSource::Gpio;
        return 1;
    }
    readerCount = z__wiz_openEventReaders(Z__WIZ_INPUT_FOLDER, readers, kMaxReaders);
    facts.readerCount = readerCount;
    facts.source = readerCount > 0 ? ButtonSource::EventDevices : ButtonSource::None;
    return readerCount > 0;
}

void z__platform_pollButtons() {
    if (facts.source == ButtonSource::Gpio)
        z__wiz_readGpio(&gpio, layout, z__input_setButton, noteMask);
    for (int32_t i = 0; i < readerCount; i++) z__wiz_readEvents(&readers[i], z__input_setButton);
}

void z__platform_closeButtons() {
    z__wiz_closeGpio(&gpio);
    z__wiz_closeEventReaders(readers, readerCount);
    readerCount = 0;
}

const VolumeBindings& z__platform_volumeBindings() { return z__wiz_volumeBindings; }

const ButtonFacts& z__wiz_buttonFacts() { return facts; }

GpioMaskLog* z__wiz_gpioMasks() { return &masks; }
