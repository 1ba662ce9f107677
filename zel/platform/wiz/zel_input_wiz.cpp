// Input on the GP2X Wiz: its 18 buttons arrive as SDL's joystick 0 button
// numbers; where SDL finds no joystick with buttons, the kernel's event
// devices whose keys stand for the Wiz's buttons are read once per poll and
// give the same numbers, so bindings work unchanged. Owns those readers.
#include "zel_pack_input.h"
#include "zel_platform.h"
#include "zel_wiz_device.h"
#include "zel_wiz_facts.h"

namespace {

constexpr int32_t kMaxReaders = 4;

EventReader readers[kMaxReaders];
int32_t readerCount = 0;

}  // namespace

void z__platform_registerButtons(List* registry) { z__wiz_registerButtons(registry); }

// With a joystick SDL already sends the buttons; reading the event devices
// too would press them twice.
int32_t z__platform_openButtons(int32_t joystickButtons) {
    readerCount = 0;
    if (joystickButtons > 0) return 0;
    readerCount = z__wiz_openEventReaders(Z__WIZ_INPUT_FOLDER, readers, kMaxReaders);
    return readerCount > 0;
}

void z__platform_pollButtons() {
    for (int32_t i = 0; i < readerCount; i++) z__wiz_readEvents(&readers[i], z__input_setButton);
}

void z__platform_closeButtons() {
    z__wiz_closeEventReaders(readers, readerCount);
    readerCount = 0;
}

const VolumeBindings& z__platform_volumeBindings() { return z__wiz_volumeBindings; }

const EventReader* z__wiz_buttonReaders(int32_t* count) {
    *count = readerCount;
    return readers;
}
