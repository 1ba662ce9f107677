// SDL start-up and shut-down with the subsystems the settings ask for.
#pragma once
#include <cstdint>

// The SDL_Init flags the settings ask for (joystick, plus video and audio).
uint32_t z_sdl_initFlags();
// Start hook: SDL_Init with those flags (its result is not examined).
void z__sdl_set();
// Stop hook: SDL_Quit.
void z__sdl_free();
