// The screen's video side: opens the 16-bit SDL surface with the program's
// name and version as its caption, picks the buffer mode (direct, separate
// buffer, or the Wiz tear fix's rotated copy) and presents each frame after
// the hook and the volume overlay. The frame is always 320x240-style RGB565
// in lines of its own width: drawing goes straight into the surface only
// when the surface has that very layout; any other (a frame buffer with
// longer lines, BGR565, RGB555, 24 or 32 bits a pixel) gets a buffer of the
// frame's own, copied or converted row by row at each presentation. Owns
// the separate buffer and the converter; the surface belongs to SDL.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zel_app_failure.h"
#include "zel_app_settings.h"
#include "zel_pack_mem.h"
#include "zel_pack_screen_sdl.h"
#include "zel_pack_sound.h"
#include "zel_pack_time.h"
#include "zel_platform.h"

SDL_Surface* z_screen = nullptr;

namespace {

enum class Mode { Direct, Separate, TearFix };

constexpr uint32_t kVolumeShowMilis = 500;
constexpr int kDepth = 16;  // bits per pixel of the video mode

uint32_t z__videoFlags = 0;
Mode mode = Mode::Direct;
Pixel* separateBuffer = nullptr;
FrameConverter converter{};
VideoModeOpener openVideoMode = SDL_SetVideoMode;
const char* presentation = "not opened";

void lockIfNeeded() {
    if (SDL_MUSTLOCK(z_screen)) SDL_LockSurface(z_screen);
}

void unlockIfNeeded() {
    if (SDL_MUSTLOCK(z_screen)) SDL_UnlockSurface(z_screen);
}

Pixel* surfacePixels() { return static_cast<Pixel*>(z_screen->pixels); }

SurfaceLayout layoutOf(const SDL_Surface* surface) {
    const SDL_PixelFormat* format = surface->format;
    return SurfaceLayout{format->BytesPerPixel, surface->pitch, format->Rmask,
                         format->Gmask,         format->Bmask,  format->Amask};
}

// The cause of a start that fails on a surface no frame can reach.
void failOnLayout(const SDL_Surface* surface) {
    const SDL_PixelFormat* format = surface->format;
    char cause[256];
    snprintf(cause, sizeof cause,
             "no way to show a frame on SDL's surface of %d bits per pixel, %d bytes a line, "
             "masks 0x%X 0x%X 0x%X",
             static_cast<int>(format->BitsPerPixel), static_cast<int>(surface->pitch),
             static_cast<unsigned>(format->Rmask), static_cast<unsigned>(format->Gmask),
             static_cast<unsigned>(format->Bmask));
    z_app_failStart(cause);
}

int32_t volumeShown() {
    if (!zelSet.sound) return 0;
    const uint32_t since = z_time_getMilis() - static_cast<uint32_t>(z__volumeAdjust);
    return since <= kVolumeShowMilis;
}

}  // namespace

// Without a video mode nothing can be drawn: the step fails, naming the
// mode and SDL's reason (SDL's start-up may have failed already, without a
// usable video driver; SDL_SetVideoMode then says so).
void z__screen_set() {
    if (!zelSet.window) return;
    z__videoFlags = 0;
    z_screen = openVideoMode(zelSet.width, zelSet.height, kDepth, z__videoFlags);
    if (z_screen == nullptr) {
        char cause[256];
        snprintf(cause, sizeof cause, "no video mode %dx%dx%d: %s", static_cast<int>(zelSet.width),
                 static_cast<int>(zelSet.height), kDepth, SDL_GetError());
        z_app_failStart(cause);
        return;
    }
    SDL_SetClipRect(z_screen, nullptr);
    SDL_ShowCursor(0);
    // Both settings hold at most 63 characters, so the caption is whole.
    char caption[sizeof zelSet.title + sizeof zelSet.version];
    snprintf(caption, sizeof caption, "%s %s", zelSet.title, zelSet.version);
    SDL_WM_SetCaption(caption, caption);

    converter = z_screen_makeConverter(layoutOf(z_screen), zelSet.width);
    if (converter.copy == FrameCopy::None) return failOnLayout(z_screen);
    // The rotated copy writes the whole surface as one run of RGB565
    // pixels, so the tear fix needs the frame's own layout; on another the
    // frame is presented unrotated.
    const bool ownLayout = converter.copy == FrameCopy::Whole;
    if (zelSet.fixWizTear) {
        if (ownLayout) z__platform_tearFix();
        zelSet.fakeScreen = 1;
    }
    Pixel* pixels;
    if (zelSet.fakeScreen || !ownLayout) {
        mode = zelSet.fixWizTear && ownLayout ? Mode::TearFix : Mode::Separate;
        const size_t frameBytes = static_cast<size_t>(zelSet.width) * zelSet.height * sizeof(Pixel);
        separateBuffer = static_cast<Pixel*>(z_mem_calloc(frameBytes, 1));
        pixels = separateBuffer;
    } else {
        // Direct drawing: a surface that needs locking stays locked for the
        // whole run except around each flip.
        mode = Mode::Direct;
        lockIfNeeded();
        pixels = surfacePixels();
    }
    presentation = mode == Mode::Direct                 ? "drawn straight into it"
                   : mode == Mode::TearFix              ? "rotated into it (the tear fix)"
                   : converter.copy == FrameCopy::Whole ? "copied into it whole"
                   : converter.copy == FrameCopy::Rows  ? "copied into it row by row"
                                                        : "converted into it row by row";
    z__screen_setHome(pixels, zelSet.width, zelSet.height);
    z_screen_custom(nullptr, nullptr);
}

void z__screen_free() {
    if (!zelSet.window || z_screen == nullptr) return;
    if (mode == Mode::Direct) {
        unlockIfNeeded();
        return;
    }
    free(separateBuffer);
    separateBuffer = nullptr;
}

void z_screen_setVideoModeOpener(VideoModeOpener opener) {
    openVideoMode = opener != nullptr ? opener : SDL_SetVideoMode;
}

const char* z_screen_presentation() { return presentation; }

void z_screen_show() {
    if (z_screen_customDraw) z_screen_customDraw(z_screen_customItem);
    if (volumeShown()) z_screen_drawVolume(z__volume);

    switch (mode) {
        case Mode::TearFix:
            lockIfNeeded();
            z_screen_rotateCopy(surfacePixels(), z_pixels);
            unlockIfNeeded();
            SDL_Flip(z_screen);
            break;
        case Mode::Separate:
            lockIfNeeded();
            z_screen_copyFrame(z_screen->pixels, converter, z_pixels, zelSet.height);
            unlockIfNeeded();
            SDL_Flip(z_screen);
            break;
        case Mode::Direct:
            unlockIfNeeded();
            SDL_Flip(z_screen);
            lockIfNeeded();
            break;
    }
}
