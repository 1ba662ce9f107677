// Sheets and sprites: decoding compiled-in images into sheets, cutting and
// zooming sprites with their opaque spans, the registry that owns every
// sprite until shut-down, sprite lists and frames, and the screen grab. (The
// 32 blitters that draw the sprites are zel_blit_blitters.cpp.)
#include "zel_pack_blit.h"

#include <cstdlib>
#include <cstring>

#include "zel_pack_mem.h"

List* z__spriteList = nullptr;

// ---------------------------------------------------------------- sheets

Sheet* z__blit_wrapSheet(Pixel* pixels, int32_t width, int32_t height) {
    Sheet* sheet = static_cast<Sheet*>(z_mem_alloc(sizeof(Sheet)));
    sheet->width = width;
    sheet->height = height;
    sheet->pixels = pixels;
    // The image's last pixel is its key colour and the one before it the
    // font marker; an image too small to hold them gets 0 instead of a read
    // outside its pixels.
    const int32_t count = width * height;
    sheet->transparent = count >= 1 ? pixels[count - 1] : 0;
    sheet->limit = count >= 2 ? pixels[count - 2] : 0;
    return sheet;
}

Sheet* z_blit_makeSheet(const void* data, int32_t width, int32_t height) {
    // The stream's length is not stored with the artwork, only the size of
    // the picture, so decoding stops once the picture is complete.
    Pixel* pixels =
        static_cast<Pixel*>(z_mem_decodeRLEBounded(data, width * height, sizeof(Pixel), nullptr));
    return z__blit_wrapSheet(pixels, width, height);
}

Sheet* z_blit_makeSheet2(const Sheet* sheet, int32_t x, int32_t y, int32_t width, int32_t height) {
    Sheet* part = static_cast<Sheet*>(z_mem_alloc(sizeof(Sheet)));
    part->width = width;
    part->height = height;
    part->pixels = static_cast<Pixel*>(z_mem_alloc(sizeof(Pixel) * width * height));
    const Pixel* src = sheet->pixels + y * sheet->width + x;
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(part->pixels + row * width, src + row * sheet->width, sizeof(Pixel) * width);
    // A piece keeps the colours of the image it was cut from: its own last
    // pixels are ordinary picture content.
    part->transparent = sheet->transparent;
    part->limit = sheet->limit;
    return part;
}

void z_blit_freeSheet(Sheet* sheet) {
    std::free(sheet->pixels);
    std::free(sheet);
}

// ---------------------------------------------------------------- sprites

namespace {

Sprite* newSprite(int32_t width, int32_t height) {
    Sprite* sprite = static_cast<Sprite*>(z_mem_alloc(sizeof(Sprite)));
    sprite->width = width;
    sprite->height = height;
    sprite->pixels = static_cast<Pixel*>(z_mem_alloc(sizeof(Pixel) * width * height));
    sprite->spans = static_cast<Span***>(z_mem_calloc(height, sizeof(Span**)));
    sprite->spanCount = static_cast<int32_t*>(z_mem_calloc(height, sizeof(int32_t)));
    sprite->transparent = 0;
    return sprite;
}

Span* newSpan(int32_t start, int32_t end) {
    Span* span = static_cast<Span*>(z_mem_alloc(sizeof(Span)));
    span->start = start;
    span->end = end;
    span->length = end - start;
    return span;
}

Sprite* registerSprite(Sprite* sprite) {
    z_list_addLast(z__spriteList, sprite);
    return sprite;
}

// Calls found(start, end) for each maximal run of pixels other than key,
// left to right, and returns how many there were.
template <class Found>
int32_t scanRuns(const Pixel* row, int32_t width, Pixel key, Found found) {
    int32_t runs = 0;
    int32_t column = 0;
    while (column < width) {
        while (column < width && row[column] == key) ++column;
        if (column == width) break;
        const int32_t start = column;
        while (column < width && row[column] != key) ++column;
        found(start, column);
        ++runs;
    }
    return runs;
}

}  // namespace

void z_blit_makeTransparent(Sprite* sprite, const Sheet* sheet) {
    const Pixel key = sheet->transparent;
    sprite->transparent = key;
    for (int32_t j = 0; j < sprite->height; ++j) {
        const Pixel* row = sprite->pixels + j * sprite->width;
        // Count first so each row's pointer array is allocated once at its
        // exact size; a row without opaque pixels keeps a null array.
        const int32_t count = scanRuns(row, sprite->width, key, [](int32_t, int32_t) {});
        sprite->spanCount[j] = count;
        if (count == 0) continue;
        Span** spans = static_cast<Span**>(z_mem_alloc(sizeof(Span*) * count));
        int32_t next = 0;
        scanRuns(row, sprite->width, key,
                 [&](int32_t start, int32_t end) { spans[next++] = newSpan(start, end); });
        sprite->spans[j] = spans;
    }
}

Sprite* z_blit_makeSpriteZoom(const Sheet* sheet, int32_t x, int32_t y, int32_t width,
                              int32_t height, int32_t zoom) {
    const int32_t zoomedWidth = width * zoom;
    Sprite* sprite = newSprite(zoomedWidth, height * zoom);
    for (int32_t j = 0; j < height; ++j) {
        const Pixel* src = sheet->pixels + (y + j) * sheet->width + x;
        Pixel* first = sprite->pixels + j * zoom * zoomedWidth;
        Pixel* dst = first;
        for (int32_t i = 0; i < width; ++i)
            for (int32_t k = 0; k < zoom; ++k) *dst++ = src[i];
        // The other zoom - 1 rows of the block repeat the first.
        for (int32_t k = 1; k < zoom; ++k)
            std::memcpy(first + k * zoomedWidth, first, sizeof(Pixel) * zoomedWidth);
    }
    z_blit_makeTransparent(sprite, sheet);
    return registerSprite(sprite);
}

Sprite* z_blit_makeBlankSprite(int32_t width, int32_t height) {
    Sprite* sprite = newSprite(width, height);
    for (int32_t j = 0; j < height; ++j) {
        sprite->spanCount[j] = 1;
        sprite->spans[j] = static_cast<Span**>(z_mem_alloc(sizeof(Span*)));
        sprite->spans[j][0] = newSpan(0, width);
    }
    return registerSprite(sprite);
}

void z_blit_freeSprite(Sprite* sprite) {
    std::free(sprite->pixels);
    for (int32_t j = 0; j < sprite->height; ++j) {
        for (int32_t k = 0; k < sprite->spanCount[j]; ++k) std::free(sprite->spans[j][k]);
        std::free(sprite->spans[j]);
    }
    std::free(sprite->spans);
    std::free(sprite->spanCount);
    std::free(sprite);
}

void z__blit_set() { z__spriteList = z_list_set(); }

void z__blit_free() {
    while (z_list_iterate(z__spriteList))
        z_blit_freeSprite(static_cast<Sprite*>(z__spriteList->current->content));
    z_list_free(z__spriteList);
    z__spriteList = nullptr;
}

// ------------------------------------------------------- lists and frames

SpriteList* z_blit_makeSpriteList(int32_t num, int32_t frames) {
    SpriteList* list = static_cast<SpriteList*>(z_mem_alloc(sizeof(SpriteList)));
    list->sprites = static_cast<Sprite**>(z_mem_calloc(num, sizeof(Sprite*)));
    list->end = num * 256;
    list->position = 0;
    list->step = (num * 256) / frames;
    list->direction = 1;
    return list;
}

void z_blit_addSprite(SpriteList* list, Sprite* sprite) {
    list->sprites[list->position >> 8] = sprite;
    list->position += 256;
    if (list->position == list->end) list->position = 0;
}

Sprite* z_blit_nextSprite(SpriteList* list) {
    Sprite* shown = list->sprites[list->position >> 8];
    list->position += list->step * list->direction;
    // Wrapping drops the overshoot so a pass always restarts on a whole
    // sprite: the first going forward, the start of the last going back.
    if (list->position >= list->end)
        list->position = 0;
    else if (list->position < 0)
        list->position = list->end - 256;
    return shown;
}

void z_blit_changeDir(SpriteList* list, int32_t direction) { list->direction = direction; }

void z_blit_freeSpriteList(SpriteList* list) {
    std::free(list->sprites);
    std::free(list);
}

SpriteFrames* z_blit_makeSpriteFrames() {
    SpriteFrames* frames = static_cast<SpriteFrames*>(z_mem_alloc(sizeof(SpriteFrames)));
    frames->count = 0;
    frames->sprites = nullptr;
    return frames;
}

void z_blit_addSpriteFrame(SpriteFrames* frames, Sprite* sprite) {
    const int32_t kept = frames->count++;
    Sprite** grown = static_cast<Sprite**>(z_mem_alloc(sizeof(Sprite*) * frames->count));
    if (kept > 0) std::memcpy(grown, frames->sprites, sizeof(Sprite*) * kept);
    grown[kept] = sprite;
    std::free(frames->sprites);
    frames->sprites = grown;
}

void z_blit_freeSpriteFrames(SpriteFrames* frames) {
    std::free(frames->sprites);
    std::free(frames);
}

void z_blit_getScreen(Pixel* dst, int32_t x, int32_t y, int32_t width, int32_t height) {
    const Pixel* src = z_pixels + y * z_width + x;
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(dst + row * width, src + row * z_width, sizeof(Pixel) * width);
}
