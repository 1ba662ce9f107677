// Sheets (decoded images), sprites with their opaque spans, the sprite
// registry freed at shut-down, sprite lists and frames, the screen grab, and
// the family of 32 blitters with the six-entry table the fonts index.
#pragma once
#include <cstdint>

#include "zel_pack_list.h"
#include "zel_pack_screen.h"

// A decoded image: width x height pixels (owned), its key colour (its last
// pixel) and its font marker colour (the pixel before that).
struct Sheet {
    int32_t width;
    int32_t height;
    Pixel* pixels;
    Pixel transparent;
    Pixel limit;
};

// One opaque run of a sprite row: columns start to end - 1.
struct Span {
    int32_t start;
    int32_t end;
    int32_t length;  // end - start
};

// A blittable image: its pixels (owned), and per row the opaque runs
// (spans[row][0 .. spanCount[row] - 1]) found with the key colour.
struct Sprite {
    int32_t width;
    int32_t height;
    Pixel* pixels;
    Span*** spans;
    int32_t* spanCount;
    Pixel transparent;
};

// An animation over num sprites; positions are in 1/256 of a sprite, so
// `end` is num * 256 and a pass of `frames` calls moves `step` each call.
struct SpriteList {
    Sprite** sprites;
    int32_t end;
    int32_t position;
    int32_t step;
    int32_t direction;  // 1 forward, -1 backward
};

// A growing array of sprites (not owned).
struct SpriteFrames {
    int32_t count;
    Sprite** sprites;
};

// The sprite registry: every sprite made, freed by the stop hook.
extern List* z__spriteList;

// A new sheet decoded from width x height pixels of run-length data.
Sheet* z_blit_makeSheet(const void* data, int32_t width, int32_t height);
// A new sheet copied from a rectangle of sheet, keeping its two colours.
Sheet* z_blit_makeSheet2(const Sheet* sheet, int32_t x, int32_t y, int32_t width, int32_t height);
// Frees the sheet and its pixels.
void z_blit_freeSheet(Sheet* sheet);
// Makes the sheet record around an owned block of width x height pixels and
// takes its transparent and limit colours from the last two pixels (0 for
// those an image too small lacks). Shared by the sheet makers.
Sheet* z__blit_wrapSheet(Pixel* pixels, int32_t width, int32_t height);
// A new registered sprite from a rectangle of sheet, each pixel repeated
// zoom x zoom times, its spans found with the sheet's key colour.
Sprite* z_blit_makeSpriteZoom(const Sheet* sheet, int32_t x, int32_t y, int32_t width,
                              int32_t height, int32_t zoom);
// A new registered sprite whose rows are one span each (its pixels unset).
Sprite* z_blit_makeBlankSprite(int32_t width, int32_t height);
// Finds the spans of a sprite that has none yet, with the sheet's key colour.
void z_blit_makeTransparent(Sprite* sprite, const Sheet* sheet);
// Frees a sprite and all it owns; the registry's stop hook does this for
// every registered sprite.
void z_blit_freeSprite(Sprite* sprite);

// A new animation over num sprites that a pass of `frames` calls walks.
SpriteList* z_blit_makeSpriteList(int32_t num, int32_t frames);
// Puts the sprite in the next place of the list.
void z_blit_addSprite(SpriteList* list, Sprite* sprite);
// The sprite at the current position; then moves on, wrapping at either end.
Sprite* z_blit_nextSprite(SpriteList* list);
// Sets the direction: 1 forward, -1 backward.
void z_blit_changeDir(SpriteList* list, int32_t direction);
// Frees the list, not its sprites.
void z_blit_freeSpriteList(SpriteList* list);
// A new empty array of frames.
SpriteFrames* z_blit_makeSpriteFrames();
// Appends a sprite to the frames.
void z_blit_addSpriteFrame(SpriteFrames* frames, Sprite* sprite);
// Frees the frames, not their sprites.
void z_blit_freeSpriteFrames(SpriteFrames* frames);

// Copies the width x height rectangle at (x, y) of the target into dst.
void z_blit_getScreen(Pixel* dst, int32_t x, int32_t y, int32_t width, int32_t height);

// Start hook: makes the sprite registry.
void z__blit_set();
// Stop hook: frees every registered sprite and the registry.
void z__blit_free();

// Blitters: z_blit_<shape>_<operation>, drawing the sprite with its top-left
// corner at (x, y). NCNT/NCT are unclipped (the caller keeps the sprite
// inside the target); CNT/CT clip. NCNT/CNT draw the whole rectangle,
// NCT/CT only the opaque spans. Operations: plain copies, rgb paints the
// colour (r, g, b 0..255), inverse inverts the target's bits, a blends the
// sprite with weight alpha / 256 (0..256; a weight beyond acts as the
// nearer end), argb blends the colour so, and a25rgb, a50rgb and a75rgb mix
// in 25, 50 or 75 % of the colour.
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

// A blitter without colour arguments, as the fonts draw with.
using Blitter = void (*)(const Sprite* sprite, int32_t x, int32_t y);
// The fonts' blitter indexes 0..5: NCNT, NCT, CNT and CT plain, then NCT and
// CT inverse.
extern const Blitter z_blit_blitters[6];
