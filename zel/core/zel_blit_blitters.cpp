// The family of 32 blitters: four shape walks (clipped or not, spans or
// whole rectangle) times eight pixel operations, and the table of six that
// the fonts choose from. Keeps no state; the sprites are zel_pack_blit.cpp's.
#include <cstring>
#include <type_traits>

#include "internal/zel_pixel.h"
#include "zel_pack_blit.h"

// --------------------------------------------------------------- blitters
//
// A blitter is a shape walk that finds the runs of target pixels to cover
// and hands each run to an operation. Operations are small records built
// once per call (so a packed colour or the 75 % colour part is computed
// before any pixel is touched) whose call operator turns the target pixel d
// and the sprite pixel s into the new target pixel. Where the arithmetic
// allows it exactly, an operation also has word(), which does the same for
// the neighbouring pixels held in one machine word, and runs go through it
// a word at a time.

namespace {

// Short names for the shared pixel helpers (internal/zel_pixel.h).
constexpr auto pack = z__blit_pack;
constexpr auto red8 = z__blit_red8;
constexpr auto green8 = z__blit_green8;
constexpr auto blue8 = z__blit_blue8;

// One channel blended towards k with weight alpha / 256; the product is
// signed and the shift floors.
inline int32_t mix(int32_t d8, int32_t k, int32_t alpha) { return d8 + (((k - d8) * alpha) >> 8); }

// A word of neighbouring pixels, and the pair of two.
using Word = ZelPixelWord;
using Pair = ZelPixelPair;
constexpr int32_t kPixelsPerWord = Z__PIXELS_PER_WORD;
constexpr auto onPair = z__blit_onPair;
constexpr auto inLanes = z__blit_inLanes<Word>;

struct Plain {
    Pixel operator()(Pixel, Pixel s) const { return s; }
};

struct Solid {
    Pixel colour;
    Solid(int32_t r, int32_t g, int32_t b) : colour(pack(r, g, b)) {}
    Pixel operator()(Pixel, Pixel) const { return colour; }
};

struct Inverse {
    static constexpr bool kBlocks = true;
    Pixel operator()(Pixel d, Pixel) const { return static_cast<Pixel>(~d); }
    Word word(Word d, Word) const { return ~d; }
};

// A pixel on its own goes through the word's arithmetic too, in the lowest
// lane: the same result as the channels one by one, in fewer instructions.
struct Alpha {
    int32_t alpha;
    explicit Alpha(int32_t a) : alpha(a) {}
    Pixel operator()(Pixel d, Pixel s) const { return static_cast<Pixel>(word(d, s)); }
    Word word(Word d, Word s) const { return z__blit_blendWord(d, s, alpha); }
};

// Alpha 128 is the floored mean of each field: the bits both sides have,
// plus half of the bits only one side has, whose lowest bit in each field
// is dropped before the halving so that it does not fall into the field
// below. Nothing carries out of a field, so a whole word goes at once.
struct Half128 {
    static constexpr bool kBlocks = true;
    static constexpr Word kHigh = inLanes(0xF7DE);  // each field without its lowest bit
    static Word mean(Word d, Word s) { return (d & s) + (((d ^ s) & kHigh) >> 1); }
    Pixel operator()(Pixel d, Pixel s) const { return static_cast<Pixel>(mean(d, s)); }
    Word word(Word d, Word s) const { return mean(d, s); }
};

struct AlphaColour {
    int32_t alpha, r, g, b;
    AlphaColour(int32_t a, int32_t r_, int32_t g_, int32_t b_) : alpha(a), r(r_), g(g_), b(b_) {}
    Pixel operator()(Pixel d, Pixel) const {
        return pack(mix(red8(d), r, alpha), mix(green8(d), g, alpha), mix(blue8(d), b, alpha));
    }
};

struct Quarter {
    int32_t r, g, b;
    Quarter(int32_t r_, int32_t g_, int32_t b_) : r(r_), g(g_), b(b_) {}
    static int32_t channel(int32_t d8, int32_t k) { return ((d8 + k) >> 2) + (d8 >> 1); }
    Pixel operator()(Pixel d, Pixel) const {
        return pack(channel(red8(d), r), channel(green8(d), g), channel(blue8(d), b));
    }
};

struct Half {
    int32_t r, g, b;
    Half(int32_t r_, int32_t g_, int32_t b_) : r(r_), g(g_), b(b_) {}
    Pixel operator()(Pixel d, Pixel) const {
        return pack((red8(d) + r) >> 1, (green8(d) + g) >> 1, (blue8(d) + b) >> 1);
    }
};

struct ThreeQuarters {
    int32_t r, g, b;  // the colour's 75 % part, computed once
    static int32_t part(int32_t k) { return (k >> 1) + (k >> 2); }
    ThreeQuarters(int32_t r_, int32_t g_, int32_t b_) : r(part(r_)), g(part(g_)), b(part(b_)) {}
    Pixel operator()(Pixel d, Pixel) const {
        return pack(r + (red8(d) >> 2), g + (green8(d) >> 2), b + (blue8(d) >> 2));
    }
};

template <class Op>
concept WordOp = requires(const Op& op, Word w) {
    op.word(w, w);
};

// The sprite's word at src: one load where it lies on a pair boundary
// (kSpriteOnPair), else pixel by pixel.
template <bool kSpriteOnPair>
inline Word spriteWord(const Pixel* src) {
    return kSpriteOnPair ? z__blit_loadWord(src) : z__blit_loadPixels(src);
}

// Four words, loaded and stored together (on the Wiz mostly as
// load-multiples and store-multiples); named members, not an array, so
// that they stay in registers.
struct Words4 {
    Word a, b, c, d;
};

// Runs at least this long go through memcpy (plain) or blocks of words.
constexpr int32_t kLongRun = 32;

// As many whole words as count holds from dst, which lies on a pair
// boundary. For an operation of a few instructions a word (kBlocks), a long
// run goes four words at a time first; a short one would spend more on
// setting that loop up (on the Wiz, saving and restoring the registers it
// needs) than it saves. The operation is copied in, so that the stores
// cannot change it and what it holds stays in registers.
template <bool kSpriteOnPair, class Op>
[[gnu::always_inline]] inline void words(Pixel* dst, const Pixel* src, int32_t count, const Op op) {
    if constexpr (requires { Op::kBlocks; }) {
        constexpr int32_t kBlockPixels = sizeof(Words4) / sizeof(Pixel);
        if (count >= kLongRun) {
            for (; count >= kBlockPixels;
                 count -= kBlockPixels, dst += kBlockPixels, src += kBlockPixels) {
                Words4 d, s;
                std::memcpy(&d, __builtin_assume_aligned(dst, Z__PAIR_BYTES), sizeof d);
                if constexpr (kSpriteOnPair) {
                    std::memcpy(&s, __builtin_assume_aligned(src, Z__PAIR_BYTES), sizeof s);
                } else {
                    s.a = z__blit_loadPixels(src);
                    s.b = z__blit_loadPixels(src + kPixelsPerWord);
                    s.c = z__blit_loadPixels(src + 2 * kPixelsPerWord);
                    s.d = z__blit_loadPixels(src + 3 * kPixelsPerWord);
                }
                d = {op.word(d.a, s.a), op.word(d.b, s.b), op.word(d.c, s.c), op.word(d.d, s.d)};
                std::memcpy(__builtin_assume_aligned(dst, Z__PAIR_BYTES), &d, sizeof d);
            }
        }
    }
    for (; count >= kPixelsPerWord;
         count -= kPixelsPerWord, dst += kPixelsPerWord, src += kPixelsPerWord)
        z__blit_storeWord(dst, op.word(z__blit_loadWord(dst), spriteWord<kSpriteOnPair>(src)));
}

// Covers count target pixels from dst with the sprite pixels from src: a
// pixel on its own up to a pair boundary of the target, then words, then
// the pixels left. A sprite is never drawn into its own pixels, so the two
// never overlap.
template <class Op>
[[gnu::always_inline]] inline void run(Pixel* dst, const Pixel* src, int32_t count, const Op& op) {
    if constexpr (WordOp<Op>) {
        if (count > 1) {
            if (!onPair(dst)) {
                *dst = op(*dst, *src);
                ++dst, ++src, --count;
            }
            const int32_t done = count - count % kPixelsPerWord;
            if (onPair(src))
                words<true>(dst, src, done, op);
            else
                words<false>(dst, src, done, op);
            dst += done, src += done, count -= done;
        }
    }
    for (Pixel* stop = dst + count; dst < stop; ++dst, ++src) *dst = op(*dst, *src);
}

// A plain run is a copy: through memcpy when it is long; in line when it is
// short (a glyph's spans, a picture's runs), where the call would cost more
// than the copy. The short copy goes from a pair boundary of the target in
// pieces of 16, 8, 4 and 2 pixels as the count's bits say, without a loop
// (whose set-up would cost more than such a run): each piece in one
// load-multiple and one store-multiple on the Wiz where the sprite's pixels
// lie on a pair boundary too, else read pixel by pixel; then a last pixel.
// A run of kFewPixels or fewer (a glyph's, mostly) is copied pixel by
// pixel at once, with no tests.
constexpr int32_t kFewPixels = 3;

template <int32_t kPixels, bool kSpriteOnPair>
[[gnu::always_inline]] inline void copyPiece(Pixel*& dst, const Pixel*& src) {
    if constexpr (kSpriteOnPair) {
        std::memcpy(__builtin_assume_aligned(dst, Z__PAIR_BYTES),
                    __builtin_assume_aligned(src, Z__PAIR_BYTES), kPixels * sizeof(Pixel));
    } else {
        for (int32_t i = 0; i < kPixels; i += 2)
            z__blit_storeWord(dst + i, z__blit_loadPixels<Pair>(src + i));
    }
    dst += kPixels;
    src += kPixels;
}

template <bool kSpriteOnPair>
[[gnu::always_inline]] inline void copyShort(Pixel* dst, const Pixel* src, int32_t count) {
    if (count & 16) copyPiece<16, kSpriteOnPair>(dst, src);
    if (count & 8) copyPiece<8, kSpriteOnPair>(dst, src);
    if (count & 4) copyPiece<4, kSpriteOnPair>(dst, src);
    if (count & 2) copyPiece<2, kSpriteOnPair>(dst, src);
    if (count & 1) *dst = *src;
}

[[gnu::always_inline]] inline void run(Pixel* dst, const Pixel* src, int32_t count, const Plain&) {
    if (count >= kLongRun) {
        std::memcpy(dst, src, sizeof(Pixel) * static_cast<size_t>(count));
        return;
    }
    if (count <= kFewPixels) {
        for (int32_t i = 0; i < count; ++i) dst[i] = src[i];
        return;
    }
    if (!onPair(dst)) {
        *dst++ = *src++;
        --count;
    }
    if (onPair(src))
        copyShort<true>(dst, src, count);
    else
        copyShort<false>(dst, src, count);
}

// A solid run is a fill.
inline void run(Pixel* dst, const Pixel*, int32_t count, const Solid& op) {
    z__blit_paint(dst, count, op.colour);
}

// The `a` operation through the exact shortcut its weight allows: nothing
// to draw at 0, a copy at 256, the mean at 128. The weight is held to
// 0..256 first.
template <class Walk>
inline void blend(int32_t weight, Walk walk) {
    const int32_t alpha = z__blit_clampWeight(weight);
    if (alpha == 0) return;
    if (alpha == 256) return walk(Plain{});
    if (alpha == 128) return walk(Half128{});
    walk(Alpha(alpha));
}

// Where the sprite's top-left pixel lands in the target.
inline Pixel* targetAt(int32_t x, int32_t y) { return z_pixels + y * z_width + x; }

// Runs of count pixels on each of `rows` rows, from dst and src on, a row
// stride apart on each side. Where neither side leaves a gap between its
// rows, they are one run; long plain rows are copied with memcpy from a
// loop of their own, which decides that once for all of them.
template <class Op>
void runRows(Pixel* dst, const Pixel* src, int32_t count, int32_t rows, int32_t dstStride,
             int32_t srcStride, const Op& op) {
    if (count == dstStride && count == srcStride) return run(dst, src, count * rows, op);
    if constexpr (std::is_same_v<Op, Plain>) {
        if (count >= kLongRun) {
            const size_t bytes = sizeof(Pixel) * static_cast<size_t>(count);
            for (; rows > 0; --rows, dst += dstStride, src += srcStride)
                std::memcpy(dst, src, bytes);
            return;
        }
    }
    for (; rows > 0; --rows, dst += dstStride, src += srcStride) run(dst, src, count, op);
}

// The walks read the sprite's fields and the target's stride once: the
// pixel stores may not change them, and the compiler cannot know that.
template <class Op>
void walkNCNT(const Sprite* sprite, int32_t x, int32_t y, const Op& op) {
    const int32_t w = sprite->width;
    runRows(targetAt(x, y), sprite->pixels, w, sprite->height, z_width, w, op);
}

template <class Op>
void walkNCT(const Sprite* sprite, int32_t x, int32_t y, const Op& op) {
    const int32_t w = sprite->width, h = sprite->height, stride = z_width;
    Span** const* rows = sprite->spans;
    const int32_t* counts = sprite->spanCount;
    Pixel* dst = targetAt(x, y);
    const Pixel* src = sprite->pixels;
    for (int32_t j = 0; j < h; ++j, dst += stride, src += w) {
        Span* const* spans = rows[j];
        const int32_t n = counts[j];
        for (int32_t k = 0; k < n; ++k) {
            const Span* span = spans[k];
            run(dst + span->start, src + span->start, span->length, op);
        }
    }
}

// The part of a sprite that a clipped blit draws: sprite rows top to
// bottom - 1 and columns from left on.
struct Visible {
    int32_t top, bottom, left;
};

// Rejects a sprite that misses the target and otherwise cuts the rows and
// the left edge, once per call.
inline bool clip(const Sprite* sprite, int32_t x, int32_t y, Visible& visible) {
    const int32_t w = sprite->width, h = sprite->height;
    if (y + h <= 0 || y >= z_height || x + w <= 0 || x >= z_width) return false;
    visible.top = y < 0 ? -y : 0;
    visible.bottom = y + h > z_height ? h - (y + h - z_height) : h;
    visible.left = x < 0 ? -x : 0;
    return visible.top < visible.bottom;
}

template <class Op>
void walkCNT(const Sprite* sprite, int32_t x, int32_t y, const Op& op) {
    Visible v;
    if (!clip(sprite, x, y, v)) return;
    const int32_t w = sprite->width, stride = z_width;
    const int32_t right = x + w > stride ? x + w - stride : 0;
    const int32_t count = w - v.left - right;
    runRows(targetAt(x + v.left, y + v.top), sprite->pixels + v.top * w + v.left, count,
            v.bottom - v.top, stride, w, op);
}

template <class Op>
void walkCT(const Sprite* sprite, int32_t x, int32_t y, const Op& op) {
    Visible v;
    if (!clip(sprite, x, y, v)) return;
    const int32_t w = sprite->width, stride = z_width, left = v.left;
    const int32_t limit = stride - x;  // sprite columns below limit are inside
    Span** const* rows = sprite->spans;
    const int32_t* counts = sprite->spanCount;
    Pixel* dst = targetAt(x, y + v.top);
    const Pixel* src = sprite->pixels + v.top * w;
    for (int32_t j = v.top; j < v.bottom; ++j, dst += stride, src += w) {
        const int32_t n = counts[j];
        Span* const* spans = rows[j];
        // Spans ending at or before the left cut are out of sight; each
        // other one is cut to the columns left to limit - 1. Spans are in
        // column order, so the first that starts at or past the right edge
        // ends the row.
        int32_t k = 0;
        while (k < n && spans[k]->end <= left) ++k;
        for (; k < n; ++k) {
            const Span* span = spans[k];
            if (span->start >= limit) break;
            const int32_t from = span->start < left ? left : span->start;
            const int32_t to = span->end > limit ? limit : span->end;
            run(dst + from, src + from, to - from, op);
        }
    }
}

}  // namespace

// The 32 named blitters, each one shape walk with one operation.
#define Z_BLIT_DEFINE_SHAPE(shape)                                                                 \
    void z_blit_##shape##_plain(const Sprite* sprite, int32_t x, int32_t y) {                      \
        walk##shape(sprite, x, y, Plain{});                                                        \
    }                                                                                              \
    void z_blit_##shape##_rgb(const Sprite* sprite, int32_t x, int32_t y, int32_t r, int32_t g,    \
                              int32_t b) {                                                         \
        walk##shape(sprite, x, y, Solid(r, g, b));                                                 \
    }                                                                                              \
    void z_blit_##shape##_inverse(const Sprite* sprite, int32_t x, int32_t y) {                    \
        walk##shape(sprite, x, y, Inverse{});                                                      \
    }                                                                                              \
    void z_blit_##shape##_a(const Sprite* sprite, int32_t x, int32_t y, int32_t alpha) {           \
        blend(alpha, [&](const auto& op) { walk##shape(sprite, x, y, op); });                      \
    }                                                                                              \
    void z_blit_##shape##_argb(const Sprite* sprite, int32_t x, int32_t y, int32_t alpha,          \
                               int32_t r, int32_t g, int32_t b) {                                  \
        walk##shape(sprite, x, y, AlphaColour(z__blit_clampWeight(alpha), r, g, b));               \
    }                                                                                              \
    void z_blit_##shape##_a25rgb(const Sprite* sprite, int32_t x, int32_t y, int32_t r, int32_t g, \
                                 int32_t b) {                                                      \
        walk##shape(sprite, x, y, Quarter(r, g, b));                                               \
    }                                                                                              \
    void z_blit_##shape##_a50rgb(const Sprite* sprite, int32_t x, int32_t y, int32_t r, int32_t g, \
                                 int32_t b) {                                                      \
        walk##shape(sprite, x, y, Half(r, g, b));                                                  \
    }                                                                                              \
    void z_blit_##shape##_a75rgb(const Sprite* sprite, int32_t x, int32_t y, int32_t r, int32_t g, \
                                 int32_t b) {                                                      \
        walk##shape(sprite, x, y, ThreeQuarters(r, g, b));                                         \
    }

Z_BLIT_DEFINE_SHAPE(NCNT)
Z_BLIT_DEFINE_SHAPE(NCT)
Z_BLIT_DEFINE_SHAPE(CNT)
Z_BLIT_DEFINE_SHAPE(CT)
#undef Z_BLIT_DEFINE_SHAPE

const Blitter z_blit_blitters[6] = {z_blit_NCNT_plain, z_blit_NCT_plain,   z_blit_CNT_plain,
                                    z_blit_CT_plain,   z_blit_NCT_inverse, z_blit_CT_inverse};
