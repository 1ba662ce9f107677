// State machine: one state (a plain function) runs at a time; a state names
// its successor with z_state_go and the runner starts it once it returns.
#pragma once
#include <cstdint>

using State = void (*)();

extern int32_t z_state_unchanged;

void z_state_go(State state);
void z__state_run();
// The state that runs next (or runs now, until a successor is requested).
State z_state_current();
