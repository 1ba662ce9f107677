// Sheets (decoded images), sprites with their opaque spans, the sprite
// registry freed at shut-down, sprite lists and frames, the screen grab, and
// the family of 32 blitters with the six-entry table the fonts index.
#pragma once
#include <cstdint>

#include "zel_pack_list.h"
#include "zel_pack_screen.h"

struct Sheet {
    int32_t width;
    int32_t height;
    Pixel* pixels;
    Pixel transparent;
    Pixel limit;
};

struct Span {
    int32_t start;
    int32_t end;
    int32_t length;
};

struct Sprite {
    int32_t width;
    int32_t height;
    Pixel* pixels;
    Span*** spans;
    int32_t* spanCount;
    Pixel transparent;
};

struct SpriteList {
    Sprite** sprites;
    int32_t end;
    int32_t position;
    int32_t step;
    int32_t direction;
};

struct SpriteFrames {
    int32_t count;
    Sprite** sprites;
};

extern List* z__spriteList;

Sheet* z_blit_makeSheet(const void* data, int32_t width, int32_t height);
Sheet* z_blit_makeSheet2(const Sheet* sheet, int32_t x, int32_t y, int32_t width, int32_t height);
void z_blit_freeSheet(Sheet* sheet);
// Makes the sheet record around an owned block of width x height pixels and
// takes its transparent and limit colours from the last two pixels (0 for
// those an image too small lacks). Shared by the sheet makers.
Sheet* z__blit_wrapSheet(Pixel* pixels, int32_t width, int32_t height);
Sprite* z_blit_makeSpriteZoom(const Sheet* sheet, int32_t x, int32_t y, int32_t width,
                              int32_t height, int32_t zoom);
Sprite* z_blit_makeBlankSprite(int32_t width, int32_t height);
void z_blit_makeTransparent(Sprite* sprite, const Sheet* sheet);
void z_blit_freeSprite(Sprite* sprite);

SpriteList* z_blit_makeSpriteList(int32_t num, int32_t frames);
void z_blit_addSprite(SpriteList* list, Sprite* sprite);
Sprite* z_blit_nextSprite(SpriteList* list);
void z_blit_changeDir(SpriteList* list, int32_t direction);
void z_blit_freeSpriteList(SpriteList* list);
SpriteFrames* z_blit_makeSpriteFrames();
void z_blit_addSpriteFrame(SpriteFrames* frames, Sprite* sprite);
void z_blit_freeSpriteFrames(SpriteFrames* frames);

void z_blit_getScreen(Pixel* dst, int32_t x, int32_t y, int32_t width, int32_t height);

void z__blit_set();
void z__blit_free();

// Blitters: z_blit_<shape>_<operation>. NCNT/NCT are unclipped (the caller
// keeps the sprite inside the target); CNT/CT clip. NCNT/CNT draw the whole
// rectangle, NCT/CT only the opaque spans.
#define Z_BLIT_DECLARE_SHAPE(shape)                                                                \
    void z_blit_##shape##_plain(const Sprite* sprite, int32_t x, int32_t y);                       \
    void z_blit_##shape##_rgb(const Sprite* sprite, int32_t x, int32_t y, int32_t r, int32_t g,    \
                              int32_t b);                                                          \
    void z_blit_##shape##_inverse(const Sprite* sprite, int32_t x, int32_t y);                     \
    void z_blit_##shape##_a(const Sprite* sprite, int32_t x, int32_t y, int32_t alpha);            \
    void z_blit_##shape##_argb(const Sprite* sprite, int32_t x, int32_t y, int32_t alpha,          \
                               int32_t r, int32_t g, int32_t b);                                   \
    void z_blit_##shape##_a25rgb(const Sprite* sprite, int32_t x, int32_t y, int32_t r, int32_t g, \
                                 int32_t b);                                                       \
    void z_blit_##shape##_a50rgb(const Sprite* sprite, int32_t x, int32_t y, int32_t r, int32_t g, \
                                 int32_t b);                                                       \
    void z_blit_##shape##_a75rgb(const Sprite* sprite, int32_t x, int32_t y, int32_t r, int32_t g, \
                                 int32_t b);

Z_BLIT_DECLARE_SHAPE(NCNT)
Z_BLIT_DECLARE_SHAPE(NCT)
Z_BLIT_DECLARE_SHAPE(CNT)
Z_BLIT_DECLARE_SHAPE(CT)
#undef Z_BLIT_DECLARE_SHAPE

using Blitter = void (*)(const Sprite* sprite, int32_t x, int32_t y);
extern const Blitter z_blit_blitters[6];
