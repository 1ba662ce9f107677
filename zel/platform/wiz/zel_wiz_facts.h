// The Wiz's buttons looked up by name, for the readers that turn the GPIO
// device's bits and the event devices' keys into joystick numbers (the
// table itself is the target's, zel_target.h).
#pragma once
#include "zel_target.h"

// The joystick number of the button named name ("wiz.B"), or -1 for a name
// the Wiz has not (at compile time too, for tables).
constexpr int32_t z__wiz_buttonCode(const char* name) {
    for (const TargetButton& button : z__target_buttons) {
        int32_t at = 0;
        while (button.name[at] != '\0' && button.name[at] == name[at]) at++;
        if (button.name[at] == name[at]) return button.code;
    }
    return -1;
}
