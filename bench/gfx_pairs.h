// The pixel benchmarks' pairs: the framework's pixel code against what a
// developer would otherwise use, SDL 1.2's own blitters and fills on 16-bit
// surfaces in the screen's own format (so SDL converts nothing), and
// memcpy/memset of the same bytes as the floor. Both benchmarks read this
// one table: the PC's, which times each side (bench_gfx.cpp), and the
// device build's, which counts each side's instructions under qemu-arm
// (count_gfx.cpp). Plain records and function pointers only, since the
// device build links no C++ run-time library.
//
// Both sides of a pair cover the same target pixels: the same rectangle,
// the same opaque runs, the same clipped part. A pair's pixel count is the
// area it covers (for keyed sprites the whole rectangle, holes included,
// on both sides), so the ratios are ratios of costs per pixel.
#pragma once
#include <SDL.h>

#include <cstdint>

#include "zel.h"

struct GfxPair;

// One side of a pair: a call of draw covers `pixels` target pixels.
struct GfxSide {
    void (*draw)(const GfxPair& pair);  // null: the pair has no such side
    int64_t pixels;
};

// A pair and what its sides draw with.
struct GfxPair {
    char name[48];
    GfxSide ours, sdl, floor;
    const Sprite* sprite;  // the sprite drawn, if any
    SDL_Surface* surface;  // SDL's copy of it, prepared for this pair
    int32_t x, y;  // where it is drawn
    int32_t value;  // the pair's weight, or the rectangle's height
};

// The sides as the tables name them.
constexpr const char* GFX_OURS = "ours";
constexpr const char* GFX_SDL = "sdl";
constexpr const char* GFX_FLOOR = "floor";
// The three, in the tables' order.
constexpr const char* GFX_SIDES[3] = {GFX_OURS, GFX_SDL, GFX_FLOOR};

// Starts the framework as the tool starts it, on SDL's dummy video driver:
// a 320x240 16-bit screen drawn into directly, no sound, 30 frames per
// second on a clock that makes every frame late (so a fade's time is its
// pixel work). 0 when the screen is not RGB565, where SDL would convert and
// the pairs would not compare (a message says so).
int32_t gfx_start();
// Makes every pair, in the table's order; their count.
int32_t gfx_makePairs();
// The pairs gfx_makePairs made.
extern GfxPair gfx_pairs[];
// The side of the pair that a table's column names (GFX_OURS, ...).
const GfxSide& gfx_side(const GfxPair& pair, const char* which);
