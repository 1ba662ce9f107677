// The frame loop: a frame begins by polling the input and the volume
// buttons and ends by presenting the screen and waiting for its deadline
// (the pacing, zel_pack_fps.cpp). The input module's wait for a press is
// a frame loop of its own and lives here, so that input never calls up into
// the loop that polls it. Owns no state.
#include "zel_pack_fps.h"

#include "zel_pack_input.h"
#include "zel_pack_screen_sdl.h"
#include "zel_pack_sound.h"

void z_fps_start() {
    z__input_get();
    z_sound_adjustVolume();
}

void z_fps_end() {
    z_screen_show();
    z__fps_pace();
}

// A button already held when the wait begins counts only once it has been
// released and pressed again.
int32_t z_input_waitFor(Input* input) {
    z_input_unpress(input);
    do {
        z_fps_start();
        if (z_input_quitRequested()) return 0;
        z_fps_end();
    } while (!z_input_get(input));
    z_input_unpress(input);
    return 1;
}
