// The calls up the platform layer may make, which the contract
// (platform/zel_platform.h) declares: each hands on to the module that owns
// the state, so that no platform file includes the framework's public
// headers above the core.
#include "zel_app_run.h"
#include "zel_app_settings.h"
#include "zel_pack_input.h"
#include "zel_pack_screen_sdl.h"
#include "zel_platform.h"

void z__framework_log(const char* text) { z__log(text); }

void z__framework_registerButton(List* registry, const char* name, int32_t code, int32_t isKey) {
    z__input_register(registry, name, code, isKey);
}

void z__framework_setButton(int32_t code, int32_t pressed) { z__input_setButton(code, pressed); }

FrameworkProgram z__framework_program() {
    return FrameworkProgram{zelSet.title, zelSet.version, zelSet.compiled,
                            z_argsNum > 0 ? z_args[0] : nullptr, z_app_logName()};
}

SDL_Surface* z__framework_screen() { return z_screen; }

const char* z__framework_presentation() { return z_screen_presentation(); }
