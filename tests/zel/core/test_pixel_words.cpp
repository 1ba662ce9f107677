// The pixel loops that work a machine word (or a pixel pair) at a time,
// against the per-pixel arithmetic they replace: the word blend in every
// lane for every weight; the blitters with word loops (plain, rgb, inverse,
// `a`) on runs of every length at every alignment of target and sprite rows,
// cut at every edge; weights outside 0..256 on every routine that takes
// one; fills and rectangles at odd and even addresses, across the fill's
// blocks; and the rotated copy pixel by pixel, on and off pixel-pair
// boundaries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "internal/zel_pixel.h"
#include "zel_pack_blit.h"
#include "zel_pack_draw.h"
#include "zel_pack_mem.h"

namespace {

constexpr Pixel kKey = 0xF81F;

// The blend as written for one pixel: each channel widened to 8 bits,
// d8 + (((s8 - d8) * alpha) >> 8), packed back.
Pixel referenceBlend(Pixel d, Pixel s, int32_t alpha) {
    const auto mix = [alpha](int32_t d8, int32_t s8) { return d8 + (((s8 - d8) * alpha) >> 8); };
    return z__blit_pack(mix((d >> 11) << 3, (s >> 11) << 3),
                        mix(((d >> 5) & 63) << 2, ((s >> 5) & 63) << 2),
                        mix((d & 31) << 3, (s & 31) << 3));
}

std::vector<Pixel> randomPixels(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<Pixel> pixels(count);
    for (Pixel& p : pixels) p = static_cast<Pixel>(random());
    return pixels;
}

TEST(PixelWords, BlendWordMatchesTheChannelFormulaInEveryLane) {
    const std::vector<Pixel> under = randomPixels(Z__PIXELS_PER_WORD * 64, 1);
    const std::vector<Pixel> over = randomPixels(under.size(), 2);
    for (int32_t alpha = 0; alpha <= 256; alpha++) {
        for (size_t i = 0; i < under.size(); i += Z__PIXELS_PER_WORD) {
            Pixel out[Z__PIXELS_PER_WORD];
            z__blit_storeWord(out, z__blit_blendWord(z__blit_loadWord(&under[i]),
                                                     z__blit_loadWord(&over[i]), alpha));
            for (int32_t lane = 0; lane < Z__PIXELS_PER_WORD; lane++)
                ASSERT_EQ(out[lane], referenceBlend(under[i + lane], over[i + lane], alpha))
                    << "alpha " << alpha << ", pixel " << i + lane;
        }
    }
}

// A sprite of random colours whose rows hold runs of every length from 1
// to `longest`, separated by transparent gaps of 1 to 3 pixels, so runs
// start at every alignment; its width is odd or even as asked, so that in
// an odd one every other row starts between two pixel pairs.
Sprite* runsSprite(int32_t longest, uint32_t seed, bool oddWidth) {
    std::mt19937 random(seed);
    std::vector<std::vector<Pixel>> rows;
    size_t width = 0;
    for (int32_t shift = 0; shift < 4; shift++) {
        std::vector<Pixel> row(shift, kKey);
        for (int32_t length = 1; length <= longest; length++) {
            for (int32_t i = 0; i < length; i++) row.push_back(static_cast<Pixel>(random() % kKey));
            row.insert(row.end(), 1 + length % 3, kKey);
        }
        width = std::max(width, row.size());
        rows.push_back(row);
    }
    if ((width % 2 == 1) != oddWidth) width++;
    const int32_t w = static_cast<int32_t>(width), h = static_cast<int32_t>(rows.size());
    Pixel* pixels = static_cast<Pixel*>(z_mem_alloc(sizeof(Pixel) * w * h));
    for (int32_t j = 0; j < h; j++) {
        rows[j].resize(width, kKey);
        std::copy(rows[j].begin(), rows[j].end(), pixels + j * w);
    }
    Sheet* sheet = z__blit_wrapSheet(pixels, w, h);
    sheet->transparent = kKey;
    Sprite* sprite = z_blit_makeSpriteZoom(sheet, 0, 0, w, h, 1);
    z_blit_freeSheet(sheet);
    return sprite;
}

// A 1 x 1 sprite of one opaque pixel.
Sprite* pixelSprite(Pixel colour) {
    Sheet* sheet = z__blit_wrapSheet(static_cast<Pixel*>(z_mem_alloc(sizeof(Pixel))), 1, 1);
    sheet->pixels[0] = colour;
    sheet->transparent = static_cast<Pixel>(~colour);
    Sprite* sprite = z_blit_makeSpriteZoom(sheet, 0, 0, 1, 1, 1);
    z_blit_freeSheet(sheet);
    return sprite;
}

class PixelLoops : public ::testing::Test {
protected:
    void SetUp() override { z__blit_set(); }
    void TearDown() override {
        z__blit_free();
        z_screen_resetTarget();
    }
    // A w x h target of random pixels.
    void useTarget(int32_t w, int32_t h) {
        target = randomPixels(static_cast<size_t>(w) * h, 3);
        z_screen_setTarget(target.data(), w, h);
    }
    std::vector<Pixel> target;
};

// What a blit at (x, y) must leave: every covered pixel (opaque only, when
// keyed) replaced by op(old, sprite pixel), inside the target.
template <class Op>
std::vector<Pixel> expected(const std::vector<Pixel>& before, int32_t tw, int32_t th,
                            const Sprite* s, int32_t x, int32_t y, bool keyed, Op op) {
    std::vector<Pixel> after = before;
    for (int32_t j = 0; j < s->height; j++) {
        for (int32_t i = 0; i < s->width; i++) {
            const Pixel p = s->pixels[j * s->width + i];
            const int32_t tx = x + i, ty = y + j;
            if ((keyed && p == kKey) || tx < 0 || ty < 0 || tx >= tw || ty >= th) continue;
            after[ty * tw + tx] = op(after[ty * tw + tx], p);
        }
    }
    return after;
}

// The weight the `a` entries of the table below blend with.
int32_t weight = 0;

// The operations that go a word (or a block of words) at a time, in the
// four shapes, with the rule each follows for one pixel: the copy, the
// solid colour (a fill), the inversion and the `a` blend.
using Blit = void (*)(const Sprite*, int32_t, int32_t);
struct WordOperation {
    const char* name;
    Blit shapes[4];  // NCNT, NCT, CNT, CT
    Pixel (*rule)(Pixel d, Pixel s);
};
#define SHAPES(op, ...)                                                                            \
    {                                                                                              \
        [](const Sprite* s, int32_t x, int32_t y) { z_blit_NCNT_##op(s, x, y, ##__VA_ARGS__); },   \
            [](const Sprite* s, int32_t x, int32_t y) {                                            \
                z_blit_NCT_##op(s, x, y, ##__VA_ARGS__);                                           \
            },                                                                                     \
            [](const Sprite* s, int32_t x, int32_t y) {                                            \
                z_blit_CNT_##op(s, x, y, ##__VA_ARGS__);                                           \
            },                                                                                     \
            [](const Sprite* s, int32_t x, int32_t y) { z_blit_CT_##op(s, x, y, ##__VA_ARGS__); }, \
    }
const WordOperation kWordOperations[] = {
    {"plain", SHAPES(plain), [](Pixel, Pixel s) { return s; }},
    {"rgb", SHAPES(rgb, 200, 100, 50), [](Pixel, Pixel) { return z__blit_pack(200, 100, 50); }},
    {"inverse", SHAPES(inverse), [](Pixel d, Pixel) { return static_cast<Pixel>(~d); }},
    {"a", SHAPES(a, weight), [](Pixel d, Pixel s) { return referenceBlend(d, s, weight); }},
};
#undef SHAPES
constexpr struct {
    const char* name;
    bool keyed, clipped;
} kShapes[4] = {
    {"NCNT", false, false}, {"NCT", true, false}, {"CNT", false, true}, {"CT", true, true}};

// Every word path against the per-pixel rule: runs of every length (up to
// 40, so the long ones go through memcpy and the blocks of words) starting
// at every alignment, in sprites of odd and even width on targets of odd
// and even width, so that target and sprite rows start on and between pixel
// pairs in every combination; a sprite as wide as its target (whose rows are
// one run); a 1 x 1 sprite; and the clipped shapes cut at each of the four
// edges.
TEST_F(PixelLoops, WordLoopsMatchThePerPixelRuleAtEveryAlignmentAndEdge) {
    struct Layout {
        const char* name;
        const Sprite* sprite;
        int32_t targetWidth;
    };
    const Sprite* even = runsSprite(40, 4, false);
    const Sprite* odd = runsSprite(40, 5, true);
    const Layout layouts[] = {
        {"even sprite, odd target", even, even->width + 7},
        {"odd sprite, even target", odd, odd->width + 7},
        {"odd sprite, odd target", odd, odd->width + 8},
        {"as wide as the target", even, even->width},
        {"one pixel", pixelSprite(0x1234), 6},
    };
    const std::vector<int32_t> weights = {0, 1, 31, 127, 128, 129, 200, 255, 256};
    for (const Layout& layout : layouts) {
        const Sprite* sprite = layout.sprite;
        const int32_t tw = layout.targetWidth, th = sprite->height + 2;
        for (int32_t shape = 0; shape < 4; shape++) {
            // Where the sprite goes: along a row at every alignment, and for
            // the clipped shapes also over the left, right, top and bottom
            // edges (a part of it, or all of it, outside).
            std::vector<std::pair<int32_t, int32_t>> places;
            for (int32_t x : {0, 1, 2, 3, 5})
                if (x + sprite->width <= tw) places.emplace_back(x, 1);
            if (kShapes[shape].clipped) {
                for (int32_t x : {-3, -18, tw - sprite->width + 9, tw - 1, -sprite->width})
                    places.emplace_back(x, 1);
                for (int32_t y : {-2, th - sprite->height + 2, th}) places.emplace_back(1, y);
            }
            for (const WordOperation& op : kWordOperations) {
                const bool weighted = std::string(op.name) == "a";
                for (int32_t w : weighted ? weights : std::vector<int32_t>{0}) {
                    weight = w;
                    for (const auto& [x, y] : places) {
                        useTarget(tw, th);
                        const std::vector<Pixel> before = target;
                        op.shapes[shape](sprite, x, y);
                        ASSERT_EQ(target, expected(before, tw, th, sprite, x, y,
                                                   kShapes[shape].keyed, op.rule))
                            << layout.name << ": " << kShapes[shape].name << " " << op.name
                            << (weighted ? ", weight " + std::to_string(w) : "") << ", at " << x
                            << "," << y;
                    }
                }
            }
        }
    }
}

// A weight outside 0 to 256 acts as the nearer end of that range on every
// path: the word loop and the pixel-by-pixel tail once gave different
// pixels for the same input (alpha 300 on five equal pixels: four 0x10E2
// and one 0x18E2), and an extreme weight overflowed the products.
TEST_F(PixelLoops, WeightsOutsideTheRangeActAsTheNearerEndOnEveryPath) {
    using Draw = void (*)(const Sprite* sprite, int32_t x, int32_t alpha);
    struct Routine {
        const char* name;
        Draw draw;
    };
    const Routine routines[] = {
        {"NCNT a", [](const Sprite* s, int32_t x, int32_t a) { z_blit_NCNT_a(s, x, 1, a); }},
        {"NCT a", [](const Sprite* s, int32_t x, int32_t a) { z_blit_NCT_a(s, x, 1, a); }},
        {"CNT a", [](const Sprite* s, int32_t x, int32_t a) { z_blit_CNT_a(s, x, 1, a); }},
        {"CT a", [](const Sprite* s, int32_t x, int32_t a) { z_blit_CT_a(s, x, 1, a); }},
        {"NCNT argb",
         [](const Sprite* s, int32_t x, int32_t a) { z_blit_NCNT_argb(s, x, 1, a, 200, 100, 50); }},
        {"NCT argb",
         [](const Sprite* s, int32_t x, int32_t a) { z_blit_NCT_argb(s, x, 1, a, 200, 100, 50); }},
        {"CNT argb",
         [](const Sprite* s, int32_t x, int32_t a) { z_blit_CNT_argb(s, x, 1, a, 200, 100, 50); }},
        {"CT argb",
         [](const Sprite* s, int32_t x, int32_t a) { z_blit_CT_argb(s, x, 1, a, 200, 100, 50); }},
        // rectangles of 1 to 12 columns from x, over two rows
        {"rectangleAlpha",
         [](const Sprite*, int32_t x, int32_t a) {
             for (int32_t width = 1; width <= 12; width++)
                 z_draw_rectangleAlpha(x, 1 + width * 2, x + width - 1, 2 + width * 2, 200, 100, 50,
                                       a);
         }},
    };
    const struct {
        int32_t alpha, nearer;
    } weights[] = {{-5, 0}, {300, 256}, {1000, 256}, {INT32_MIN, 0}, {INT32_MAX, 256}};
    // Runs of every length from 1 to 12 at every alignment, so both the
    // word loop and the tail draw.
    const Sprite* sprite = runsSprite(12, 7, false);
    const int32_t tw = sprite->width + 7, th = sprite->height + 28;
    for (const Routine& routine : routines) {
        for (int32_t x : {0, 1, 2, 3}) {
            for (const auto& w : weights) {
                useTarget(tw, th);
                routine.draw(sprite, x, w.nearer);
                const std::vector<Pixel> want = target;
                useTarget(tw, th);
                routine.draw(sprite, x, w.alpha);
                ASSERT_EQ(target, want) << routine.name << ", x " << x << ", alpha " << w.alpha
                                        << " drawn as " << w.nearer;
            }
        }
    }
}

// Rectangles from every start column to every end column up to 70 pixels
// on (across the fill's blocks of 32 pixels and what is left after them),
// on a target of odd width so rows start at both alignments; the fill on
// targets at both alignments and with every remainder, below one block and
// across one and two.
TEST_F(PixelLoops, FillsPaintExactlyTheirPixelsAtEitherAlignment) {
    constexpr Pixel kInk = 0xA5C3;
    constexpr int32_t kWidth = 81;
    for (int32_t x1 = 0; x1 < 6; x1++) {
        for (int32_t x2 = x1 - 1; x2 < x1 + 70; x2++) {
            useTarget(kWidth, 3);
            std::vector<Pixel> want = target;
            for (int32_t y = 1; y <= 2; y++)
                for (int32_t x = x1; x <= x2; x++) want[y * kWidth + x] = kInk;
            z_draw_rectangle(x1, 1, x2, 2, kInk);
            ASSERT_EQ(target, want) << "columns " << x1 << " to " << x2;
        }
    }
    for (int32_t offset = 0; offset < 2; offset++) {
        for (int32_t count : {8, 9, 10, 11, 31, 32, 33, 34, 35, 63, 64, 65, 66, 67}) {
            std::vector<Pixel> storage = randomPixels(count + 2, 5);
            std::vector<Pixel> want = storage;
            for (int32_t i = 0; i < count / 4 * 4; i++) want[offset + i] = kInk;
            z_screen_setTarget(storage.data() + offset, count, 1);
            z_draw_fill(kInk);
            ASSERT_EQ(storage, want) << "offset " << offset << ", " << count << " pixels";
        }
    }
}

// The frame and the surface on pixel-pair boundaries (one load and store a
// pair) and between them (pixel by pixel).
TEST(RotatedCopy, EveryPixelLandsWhereTheRotationPutsIt) {
    for (int32_t frameOffset : {0, 1}) {
        for (int32_t surfaceOffset : {0, 1}) {
            const std::vector<Pixel> frame = randomPixels(320 * 240 + 1, 6);
            std::vector<Pixel> surface(320 * 240 + 1, 0);
            const Pixel* from = frame.data() + frameOffset;
            Pixel* to = surface.data() + surfaceOffset;
            z_screen_rotateCopy(to, from);
            for (int32_t y = 0; y < 240; y++)
                for (int32_t x = 0; x < 320; x++)
                    ASSERT_EQ(to[(319 - x) * 240 + y], from[y * 320 + x])
                        << x << "," << y << ", offsets " << frameOffset << " and " << surfaceOffset;
        }
    }
}

}  // namespace
