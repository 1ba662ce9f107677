// State machine: the running state and the flag that tells it whether a
// successor has been requested. States run one after another until a null
// state is requested.
#include "zel_pack_state.h"

int32_t z_state_unchanged = 0;

namespace {
State z__state = nullptr;
}

void z_state_go(State state) {
    z__state = state;
    z_state_unchanged = 0;
}

State z_state_current() { return z__state; }

void z__state_run() {
    while (z__state != nullptr) {
        z_state_unchanged = 1;
        z__state();
    }
}
