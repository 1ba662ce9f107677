// Buttons on a PC: after the target's (which the input module registers
// first, for a joystick and the tests), the keyboard's keys under "pc."
// names so the tool's "pc." bindings work: their codes are SDL key symbols,
// set by key-down and key-up events. The keyboard is always there, and
// SDL's events bring everything, so there is nothing of its own to open or
// read.
#include <SDL.h>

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
        z__framework_registerButton(registry, name, ch, 1);
    }
}

}  // namespace

void z__platform_registerButtons(List* registry) {
    for (const NamedKey& key : kNamedKeys)
        z__framework_registerButton(registry, key.name, key.key, 1);
    registerRange(registry, 'a', 'z');
    registerRange(registry, '0', '9');
}

int32_t z__platform_openButtons(int32_t) { return 1; }

void z__platform_pollButtons() {}

void z__platform_closeButtons() {}
