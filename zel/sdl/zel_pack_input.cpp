// Named controls over the device's buttons. Owns the button registry (the
// target's joystick buttons, the Wiz's 18, and the platform's own: on a PC
// its keys), the pointer state, the quit request, joystick 0 and whether
// any button can be pressed at all; each Input belongs to whoever made it.
// A button's pressed flag is shared by every control that binds it.
#include "zel_pack_input.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "zel_pack_mem.h"
#include "zel_pack_state.h"
#include "zel_pack_str.h"
#include "zel_platform.h"
#include "zel_target.h"

namespace {

struct InputState {
    List* registry;
    int32_t mouseX;
    int32_t mouseY;
    int32_t touched;  // a left-button press arrived during this frame's poll
    int32_t quit;  // a quit event arrived: every wait ends
    SDL_Joystick* joystick;
    int32_t hasButtons;  // joystick 0 has buttons, or the platform has its own
};

InputState z__input{};
int32_t hasButtonsAnswer = -1;  // the test seam's answer; -1: the real one

Button* contentOf(List* list) { return static_cast<Button*>(list->current->content); }

// Joystick numbers and key symbols overlap, so an event only reaches the
// entries of its own kind.
void setPressed(int32_t isKey, int32_t code, int32_t pressed) {
    List* registry = z__input.registry;
    while (z_list_iterate(registry)) {
        Button* button = contentOf(registry);
        if (button->isKey == isKey && button->code == code) button->pressed = pressed;
    }
}

void notePointer(int32_t x, int32_t y) {
    z__input.mouseX = x;
    z__input.mouseY = y;
}

void handleEvent(const SDL_Event& event) {
    switch (event.type) {
        case SDL_MOUSEMOTION:
            notePointer(event.motion.x, event.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button != SDL_BUTTON_LEFT) break;
            z__input.touched = 1;
            notePointer(event.button.x, event.button.y);
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT) notePointer(event.button.x, event.button.y);
            break;
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
            setPressed(0, event.jbutton.button, event.type == SDL_JOYBUTTONDOWN);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            setPressed(1, event.key.keysym.sym, event.type == SDL_KEYDOWN);
            break;
        case SDL_QUIT:
            z__input.quit = 1;
            z_state_go(nullptr);
            break;
        default:
            break;
    }
}

void bindMatches(Input* input, const char* name) {
    List* registry = z__input.registry;
    while (z_list_iterate(registry)) {
        Button* button = contentOf(registry);
        if (strcmp(button->buttonName, name) != 0) continue;
        z_list_addLast(input->buttons, button);
        if (input->buttons->items == 1)
            input->label = z_str_getSuffixLastFind(button->buttonName, '.');
    }
}

}  // namespace

void z__input_register(List* registry, const char* name, int32_t code, int32_t isKey) {
    Button* button = static_cast<Button*>(z_mem_alloc(sizeof(Button)));
    button->buttonName = z_str_dup(name);
    button->code = code;
    button->pressed = 0;
    button->isKey = isKey;
    z_list_addLast(registry, button);
}

void z__input_setButton(int32_t code, int32_t pressed) { setPressed(0, code, pressed); }

void z__input_set() {
    z__input = InputState{};
    z__input.registry = z_list_set();
    // The target's buttons first, on every platform (a PC's joystick is
    // read as the target's), then the platform's own.
    for (const TargetButton& button : z__target_buttons)
        z__input_register(z__input.registry, button.name, button.code, 0);
    z__platform_registerButtons(z__input.registry);
    // Null when no joystick is present: then only pointer, key and quit
    // events arrive, and whatever the platform reads itself.
    z__input.joystick = SDL_JoystickOpen(0);
    const int32_t joystickButtons =
        z__input.joystick ? SDL_JoystickNumButtons(z__input.joystick) : 0;
    const int32_t platformButtons = z__platform_openButtons(joystickButtons);
    z__input.hasButtons = joystickButtons > 0 || platformButtons;
}

void z__input_free() {
    List* registry = z__input.registry;
    while (z_list_iterate(registry)) free(contentOf(registry)->buttonName);
    z_list_freeContent(registry);
    z__input.registry = nullptr;
    if (z__input.joystick) SDL_JoystickClose(z__input.joystick);
    z__input.joystick = nullptr;
    z__platform_closeButtons();
    z__input.hasButtons = 0;
}

void z__input_get() {
    z__input.touched = 0;
    SDL_Event event;
    while (SDL_PollEvent(&event)) handleEvent(event);
    z__platform_pollButtons();
}

int32_t z_input_hasButtons() {
    return hasButtonsAnswer >= 0 ? hasButtonsAnswer : z__input.hasButtons;
}

void z_input_setHasButtons(int32_t answer) { hasButtonsAnswer = answer < 0 ? -1 : answer != 0; }

Input* z_input_set(const char* binding) {
    Input* input = static_cast<Input*>(z_mem_alloc(sizeof(Input)));
    input->buttons = z_list_set();
    input->label = nullptr;
    StrTok* tok = z_str_makeTok(binding, ", ");
    while (z_str_nextTok(tok)) bindMatches(input, z_str_getTok(tok));
    z_str_freeTok(tok);
    input->bound = input->buttons->items > 0;
    return input;
}

// The buttons belong to the registry; only the list, label and record go.
void z_input_free(Input* input) {
    z_list_free(input->buttons);
    free(input->label);
    free(input);
}

int32_t z_input_get(Input* input) {
    List* buttons = input->buttons;
    while (z_list_iterate(buttons)) {
        if (contentOf(buttons)->pressed) {
            z_list_reset(buttons);  // the next walk must start from the top
            return 1;
        }
    }
    return 0;
}

void z_input_unpress(Input* input) {
    List* buttons = input->buttons;
    while (z_list_iterate(buttons)) contentOf(buttons)->pressed = 0;
}

int32_t z_input_getUnpress(Input* input) {
    if (!z_input_get(input)) return 0;
    z_input_unpress(input);
    return 1;
}

int32_t z_input_quitRequested() { return z__input.quit; }

void z_input_forgetQuit() { z__input.quit = 0; }

int32_t z_input_touchedPoint(int32_t x, int32_t y) {
    if (!z__input.touched) return 0;
    return abs(z__input.mouseX - x) <= 1 && abs(z__input.mouseY - y) <= 1;
}

int32_t z_input_touchedRect(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (!z__input.touched) return 0;
    return x <= z__input.mouseX && z__input.mouseX < x + w && y <= z__input.mouseY &&
           z__input.mouseY < y + h;
}
