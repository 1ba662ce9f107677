// The registration of the GP2X Wiz's buttons, whose table is in
// zel_wiz_facts.h with the Wiz's other facts. Built on both platforms: a PC
// registers them first too, so a joystick and the tests reach them.
#include "zel_wiz_facts.h"

#include "zel_pack_input.h"

void z__wiz_registerButtons(List* registry) {
    for (const WizButton& button : z__wiz_buttons)
        z__input_register(registry, button.name, button.code, 0);
}
