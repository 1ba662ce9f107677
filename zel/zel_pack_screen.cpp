// The drawing target, SDL-free side: the globals every drawing routine
// writes through, render targets that redirect them into a sprite and back,
// the presentation hook, the tear fix's rotated copy and the volume
// overlay. Owns the saved screen target; the pixels belong to others.
#include "zel_pack_screen.h"

#include "zel_pack_draw.h"

Pixel* z_pixels = nullptr;
int32_t z_width = 0;
int32_t z_height = 0;
ScreenCallback z_screen_customDraw = nullptr;
void* z_screen_customItem = nullptr;

namespace {

// The screen's own target, which every reset returns to.
Pixel* z__pixels2 = nullptr;
int32_t z__width2 = 0;
int32_t z__height2 = 0;

// The tear fix always works on a 320x240 frame, whatever the settings say.
constexpr int32_t kFrameWidth = 320;
constexpr int32_t kFrameHeight = 240;

constexpr Pixel kVolumeBorder = 0xFCED;
constexpr Pixel kVolumeBar = 0xFAA0;
constexpr int32_t kVolumeRight = 133;  // right border column of the box
constexpr int32_t kVolumeTop = 180;    // top border row
constexpr int32_t kVolumeBottom = 197; // bottom border row

void row(int32_t y, int32_t x1, int32_t x2, Pixel colour) {
    for (int32_t x = x1; x <= x2; x++) z_pixels[y * z_width + x] = colour;
}

void column(int32_t x, int32_t y1, int32_t y2, Pixel colour) {
    for (int32_t y = y1; y <= y2; y++) z_pixels[y * z_width + x] = colour;
}

}  // namespace

void z__screen_setHome(Pixel* pixels, int32_t width, int32_t height) {
    z__pixels2 = pixels;
    z__width2 = width;
    z__height2 = height;
    z_screen_resetTarget();
}

void z_screen_setTarget(Pixel* pixels, int32_t width, int32_t height) {
    z_pixels = pixels;
    z_width = width;
    z_height = height;
}

// Targets do not nest: a reset always goes back to the saved screen.
void z_screen_resetTarget() { z_screen_setTarget(z__pixels2, z__width2, z__height2); }

// The current target's pixels become the buffer later resets return to; the
// saved size stays.
void z__screen_switchFull() { z__pixels2 = z_pixels; }

void z_screen_custom(ScreenCallback callback, void* item) {
    z_screen_customDraw = callback;
    z_screen_customItem = item;
}

// Reads the source in order and writes the portrait surface with a stride
// of one frame height.
void z_screen_rotateCopy(Pixel* dst, const Pixel* src) {
    for (int32_t y = 0; y < kFrameHeight; y++) {
        for (int32_t x = 0; x < kFrameWidth; x++)
            dst[(kFrameWidth - 1 - x) * kFrameHeight + y] = src[y * kFrameWidth + x];
    }
}

// A black box along the left edge, outlined at the top, bottom and right,
// holding a bar volume + 1 pixels long.
void z_screen_drawVolume(int32_t volume) {
    z_draw_rectangle(0, kVolumeTop + 1, kVolumeRight, kVolumeBottom, 0);
    row(kVolumeTop, 0, kVolumeRight, kVolumeBorder);
    row(kVolumeBottom, 0, kVolumeRight, kVolumeBorder);
    column(kVolumeRight, kVolumeTop + 1, kVolumeBottom, kVolumeBorder);
    z_draw_rectangle(0, 186, volume, 192, kVolumeBar);
}
