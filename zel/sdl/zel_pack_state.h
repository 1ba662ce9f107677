// State machine: one state (a plain function) runs at a time; a state names
// its successor with z_state_go and the runner starts it once it returns.
#pragma once
#include <cstdint>

// A state: a function the runner calls again each time it returns, until a
// successor is requested.
using State = void (*)();

// 1 while no successor has been requested since the running state started.
extern int32_t z_state_unchanged;

// Requests the state to run next (null: none, the run ends).
void z_state_go(State state);
// Runs the requested states one after another until null is requested.
void z__state_run();
// The state that runs next (or runs now, until a successor is requested).
State z_state_current();
