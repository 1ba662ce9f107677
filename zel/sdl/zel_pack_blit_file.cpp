// Sheets from image files: loads any format SDL_image reads and converts it
// to RGB565 pixels. Kept apart from the sheet and sprite module so that the
// SDL-free core does not depend on SDL.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "internal/zel_pixel.h"
#include "zel_pack_blit_file.h"
#include "zel_pack_mem.h"

namespace {

// The raw value of one surface pixel at byte address at, by its size.
uint32_t readValue(const uint8_t* at, int32_t bytesPerPixel) {
    switch (bytesPerPixel) {
        case 1:
            return at[0];
        case 2: {
            uint16_t value;
            std::memcpy(&value, at, sizeof value);
            return value;
        }
        case 3:
            return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16;
        case 4: {
            uint32_t value;
            std::memcpy(&value, at, sizeof value);
            return value;
        }
        default:
            return 0;
    }
}

Pixel* convertSurface(SDL_Surface* surface) {
    const int32_t width = surface->w, height = surface->h;
    const int32_t bytesPerPixel = surface->format->BytesPerPixel;
    Pixel* pixels = static_cast<Pixel*>(z_mem_alloc(sizeof(Pixel) * width * height));
    SDL_LockSurface(surface);
    const uint8_t* base = static_cast<const uint8_t*>(surface->pixels);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = base + y * surface->pitch;
        for (int32_t x = 0; x < width; ++x) {
            Uint8 r, g, b;
            SDL_GetRGB(readValue(row + x * bytesPerPixel, bytesPerPixel), surface->format, &r, &g,
                       &b);
            pixels[y * width + x] = z__blit_pack(r, g, b);
        }
    }
    SDL_UnlockSurface(surface);
    return pixels;
}

}  // namespace

Sheet* z_blit_makeSheetFromFile(const char* path) {
    SDL_Surface* surface = IMG_Load(path);
    if (surface == nullptr) {
        // Callers expect a picture; tell the user which file is missing
        // rather than handing back garbage.
        std::fprintf(stderr, "zel Error: cannot load image \"%s\": %s\n", path, IMG_GetError());
        return nullptr;
    }
    Pixel* pixels = convertSurface(surface);
    Sheet* sheet = z__blit_wrapSheet(pixels, surface->w, surface->h);
    SDL_FreeSurface(surface);
    return sheet;
}
