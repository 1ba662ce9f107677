// SDL start-up: starts SDL once with the subsystems the settings ask for
// (always the joystick, which carries the device's buttons) and quits it
// last at shut-down.
#include "zel_pack_sdl.h"

#include <SDL.h>

#include "zel_app_settings.h"
#include "zel_platform.h"

uint32_t z_sdl_initFlags() {
    uint32_t flags = SDL_INIT_JOYSTICK;
    if (zelSet.window) flags |= SDL_INIT_VIDEO;
    if (zelSet.sound) flags |= SDL_INIT_AUDIO;
    return flags;
}

// SDL_Init's result is not examined: a module that needs a subsystem
// degrades by itself when it is missing (the screen reports a missing video
// mode and stops the start).
void z__sdl_set() {
    z__platform_chooseVideo();
    SDL_Init(z_sdl_initFlags());
}

void z__sdl_free() { SDL_Quit(); }
