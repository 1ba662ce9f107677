// The start report on the GP2X Wiz: gathers what the device's clock, input
// and SDL found and writes it, with what the device's nodes tell, to
// "<title>.log" in the program's folder, the one place a Wiz owner can read
// it afterwards. The only file that hands the report the device's nodes.
#include <SDL.h>

#include <cstdio>

#include "zel_platform.h"
#include "zel_wiz_device.h"
#include "zel_wiz_report.h"

namespace {

PixelFacts pixelsOf(const SDL_PixelFormat& format) {
    return PixelFacts{format.BitsPerPixel, format.Rmask, format.Gmask, format.Bmask, format.Amask};
}

SurfaceFacts surfaceFacts() {
    SurfaceFacts facts{};
    const SDL_VideoInfo* video = SDL_GetVideoInfo();
    const SDL_Surface* screen = z__framework_screen();
    if (screen == nullptr || video == nullptr || video->vfmt == nullptr) return facts;
    facts.opened = 1;
    facts.width = screen->w;
    facts.height = screen->h;
    facts.pitch = screen->pitch;
    facts.flags = screen->flags;
    facts.pixels = pixelsOf(*screen->format);
    facts.device = pixelsOf(*video->vfmt);
    facts.presentation = z__framework_presentation();
    return facts;
}

}  // namespace

void z__platform_reportStart(const char* failure) {
    char path[1100];
    const FrameworkProgram program = z__framework_program();
    z__wiz_reportPath(Z__WIZ_SELF, program.path, program.logName, path, sizeof path);
    JoystickFacts joysticks[Z__WIZ_JOYSTICKS];
    const int32_t joystickCount = z__wiz_sdlJoysticks(joysticks, Z__WIZ_JOYSTICKS);
    char driver[32];
    const SurfaceFacts surface = surfaceFacts();
    const StartFacts facts = {
        failure,
        SDL_VideoDriverName(driver, sizeof driver),
        Z__WIZ_FRAME_BUFFER,
        &surface,
        &z__wiz_timerFacts(),
        joysticks,
        joystickCount,
        Z__WIZ_INPUT_FOLDER,
        &z__wiz_buttonFacts(),
    };
    // The GPIO device's masks that come later go to the same file.
    if (!z__wiz_saveStartReport(path, facts)) return;
    GpioMaskLog* masks = z__wiz_gpioMasks();
    snprintf(masks->path, sizeof masks->path, "%s", path);
    masks->written = masks->count;
}
