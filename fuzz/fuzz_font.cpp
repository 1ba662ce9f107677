// Fuzz target for z_font_load over arbitrary strips. The input builds a
// small sheet: its width and height, a rectangle inside it, the zoom, the
// load mode, then one byte per pixel drawn from four colours (the sheet's
// own separator and transparent colours among them, so markers and height
// marks turn up often; the last two pixels are those two, as the artwork
// convention has them). The font cutter must stay inside the rectangle
// whatever markers the strip has or lacks.
#include <cstring>

#include "fuzz_support.h"
#include "zel_pack_blit.h"
#include "zel_pack_font.h"
#include "zel_pack_mem.h"

namespace {

constexpr Pixel kLimit = 0xF81F;
constexpr Pixel kTransparent = 0x07E0;
constexpr Pixel kPalette[4] = {kLimit, kTransparent, 0xFFFF, 0x0000};
constexpr size_t kHeader = 8;

struct Strip {
    int32_t x, y, w, h, zoom, mode;
};

// The rectangle always lies inside the sheet and is at least one pixel.
Strip readStrip(const uint8_t* header, int32_t width, int32_t height) {
    Strip strip;
    strip.x = header[2] % width;
    strip.y = header[3] % height;
    strip.w = 1 + header[4] % (width - strip.x);
    strip.h = 1 + header[5] % (height - strip.y);
    strip.zoom = 1 + header[6] % 3;
    strip.mode = header[7];
    return strip;
}

Sheet* makeSheet(const uint8_t* bytes, size_t count, int32_t width, int32_t height) {
    auto* sheet = static_cast<Sheet*>(z_mem_alloc(sizeof(Sheet)));
    int32_t pixels = width * height;
    sheet->width = width;
    sheet->height = height;
    sheet->pixels = static_cast<Pixel*>(z_mem_alloc(sizeof(Pixel) * pixels));
    for (int32_t i = 0; i < pixels; i++)
        sheet->pixels[i] = kPalette[static_cast<size_t>(i) < count ? bytes[i] % 4 : 3];
    sheet->pixels[pixels - 1] = kTransparent;
    if (pixels >= 2) sheet->pixels[pixels - 2] = kLimit;
    sheet->transparent = kTransparent;
    sheet->limit = pixels >= 2 ? kLimit : kTransparent;
    return sheet;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeader) return 0;
    int32_t width = 1 + data[0] % 200;
    int32_t height = 1 + data[1] % 16;
    Strip strip = readStrip(data, width, height);
    Sheet* sheet = makeSheet(data + kHeader, size - kHeader, width, height);
    z__blit_set();
    z__font_set();
    z_font_load(sheet, strip.x, strip.y, strip.w, strip.h, strip.zoom, strip.mode);
    z_font_loadRGB(sheet, strip.x, strip.y, strip.w, strip.h, strip.zoom, strip.mode, 255, 100, 60);
    z__font_free();
    z__blit_free();
    z_blit_freeSheet(sheet);
    return 0;
}
