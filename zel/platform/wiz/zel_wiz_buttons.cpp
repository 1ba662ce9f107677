// The GP2X Wiz's GPIO device and event devices read together as its
// buttons: what each source holds, the buttons held while any of them
// holds them, and the poll that reads every source once. Built on both
// platforms; every path is a parameter.
#include "zel_wiz_buttons.h"

#include "zel_wiz_facts.h"

namespace {

static_assert(Z__TARGET_BUTTONS <= 32, "every button fits a source's holds");

// The readers hand their changes to a plain function, which cannot say
// which source it came from: the poll names the source it is reading here,
// for the one function it hands every reader. Set only for the length of
// a poll (the input polls from one thread).
struct Reading {
    ButtonSources* sources;
    int32_t source;
    ButtonChange change;
};
Reading reading{};

void fromSourceBeingRead(int32_t code, int32_t pressed) {
    z__wiz_holdButton(&reading.sources->holds, reading.source, code, pressed, reading.change);
}

}  // namespace

uint32_t z__wiz_heldButtons(const ButtonHolds& holds) {
    uint32_t held = 0;
    for (uint32_t one : holds.bySource) held |= one;
    return held;
}

void z__wiz_holdButton(ButtonHolds* holds, int32_t source, int32_t code, int32_t pressed,
                       ButtonChange change) {
    if (source < 0 || source >= Z__WIZ_BUTTON_SOURCES || code < 0 || code >= Z__TARGET_BUTTONS)
        return;
    const uint32_t bit = 1u << code;
    const uint32_t before = z__wiz_heldButtons(*holds);
    if (pressed)
        holds->bySource[source] |= bit;
    else
        holds->bySource[source] &= ~bit;
    const uint32_t after = z__wiz_heldButtons(*holds);
    if ((before ^ after) & bit) change(code, (after & bit) != 0);
}

int32_t z__wiz_openButtonSources(const ButtonPaths& paths, ButtonSources* sources) {
    *sources = ButtonSources{};
    sources->layout = z__wiz_gpioDefaultLayout();
    sources->gpioRead = z__wiz_openGpio(paths.gpio, &sources->gpio);
    if (sources->gpioRead)
        z__wiz_readGpioLayout(paths.layoutFile, &sources->layout, &sources->layoutFile);
    sources->readerCount =
        z__wiz_openEventReaders(paths.inputFolder, sources->readers, Z__WIZ_EVENT_READERS);
    return sources->gpioRead || sources->readerCount > 0;
}

void z__wiz_pollButtonSources(ButtonSources* sources, ButtonChange change, GpioMaskNote note) {
    reading = Reading{sources, Z__WIZ_GPIO_SOURCE, change};
    z__wiz_readGpio(&sources->gpio, sources->layout, fromSourceBeingRead, note);
    for (int32_t i = 0; i < sources->readerCount; i++) {
        reading.source = Z__WIZ_GPIO_SOURCE + 1 + i;
        z__wiz_readEvents(&sources->readers[i], fromSourceBeingRead);
    }
    reading = Reading{};
}

void z__wiz_closeButtonSources(ButtonSources* sources) {
    z__wiz_closeGpio(&sources->gpio);
    z__wiz_closeEventReaders(sources->readers, sources->readerCount);
    sources->readerCount = 0;
}
