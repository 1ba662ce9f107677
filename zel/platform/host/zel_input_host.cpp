// Buttons on a PC: the Wiz's 18, for a joystick (and the tests), then the
// keyboard's keys under "pc." names so the tool's "pc." bindings work: their
// codes are SDL key symbols, set by key-down and key-up events. The keyboard
// is always there, and SDL's events bring everything, so there is nothing
// of its own to open or read; the volume controls are the Wiz's.
#include <SDL.h>

#include "wiz/zel_wiz_facts.h"
#include "zel_pack_input.h"
#include "zel_platform.h"

namespace {

struct NamedKey {
    const char* name;
    SDLKey key;
};

constexpr NamedKey kNamedKeys[] = {
    {"pc.Enter", SDLK_RETURN}, {"pc.Escape", SDLK_ESCAPE}, {"pc.Space", SDLK_SPACE},
    {"pc.Up", SDLK_UP},        {"pc.Down", SDLK_DOWN},     {"pc.Left", SDLK_LEFT},
    {"pc.Right", SDLK_RIGHT},  {"pc.PageUp", SDLK_PAGEUP}, {"pc.PageDown", SDLK_PAGEDOWN},
    {"pc.Home", SDLK_HOME},    {"pc.End", SDLK_END},
};

// Letters and digits: the key symbol is the character itself.
void registerRange(List* registry, char first, char last) {
    char name[] = "pc.?";
    for (char ch = first; ch <= last; ch++) {
        name[3] = ch;
        z__input_register(registry, name, ch, 1);
    }
}

}  // namespace

void z__platform_registerButtons(List* registry) {
    z__wiz_registerButtons(registry);
    for (const NamedKey& key : kNamedKeys) z__input_register(registry, key.name, key.key, 1);
    registerRange(registry, 'a', 'z');
    registerRange(registry, '0', '9');
}

int32_t z__platform_openButtons(int32_t) { return 1; }

void z__platform_pollButtons() {}

void z__platform_closeButtons() {}

const VolumeBindings& z__platform_volumeBindings() { return z__wiz_volumeBindings; }
