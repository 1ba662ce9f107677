// The pixel benchmarks' pairs (gfx_pairs.h): the pictures both sides draw,
// SDL's surfaces of them, and the table of pairs in the order the tables
// print them. Every surface and sprite made here lives until the program
// ends.
#include "gfx_pairs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gfx/ini.h"

GfxPair gfx_pairs[64];

namespace {

constexpr int32_t kMaxPairs = sizeof gfx_pairs / sizeof gfx_pairs[0];
int32_t pairCount = 0;

constexpr int32_t kScreenW = 320;
constexpr int32_t kScreenH = 240;
constexpr int64_t kScreenPixels = kScreenW * kScreenH;
constexpr Pixel kKey = 0xF81F;
constexpr Pixel kColour = 0x1234;

inline int32_t smaller(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t larger(int32_t a, int32_t b) { return a > b ? a : b; }

// ---- the two sides' pictures ----------------------------------------------

// A gradient with transparent holes: rows of 12-pixel runs between 6-pixel
// gaps, so the keyed blitters see many runs per row as with the artwork.
Sheet* makePicture(int32_t w, int32_t h) {
    Pixel* pixels = static_cast<Pixel*>(z_mem_alloc(sizeof(Pixel) * w * h));
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            Pixel p = static_cast<Pixel>(((x * 31 / (w - 1)) << 11) | ((y * 63 / (h - 1)) << 5) |
                                         ((x + y) & 31));
            if (p == kKey) p = 0xF81E;
            if ((x / 6 + y / 5) % 3 == 0) p = kKey;
            pixels[y * w + x] = p;
        }
    }
    pixels[w * h - 1] = kKey;  // the sheet's transparent colour is its last pixel
    return z__blit_wrapSheet(pixels, w, h);
}

// An SDL surface in the screen's pixel format holding the sprite's pixels.
SDL_Surface* surfaceOf(const Sprite* sprite) {
    const SDL_PixelFormat* f = z_screen->format;
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, sprite->width, sprite->height,
                                          f->BitsPerPixel, f->Rmask, f->Gmask, f->Bmask, f->Amask);
    SDL_LockSurface(s);
    for (int32_t y = 0; y < sprite->height; ++y) {
        memcpy(static_cast<uint8_t*>(s->pixels) + y * s->pitch, sprite->pixels + y * sprite->width,
               sprite->width * sizeof(Pixel));
    }
    SDL_UnlockSurface(s);
    return s;
}

SDL_Surface* keyedSurfaceOf(const Sprite* sprite) {
    SDL_Surface* s = surfaceOf(sprite);
    SDL_SetColorKey(s, SDL_SRCCOLORKEY | SDL_RLEACCEL, sprite->transparent);
    return s;
}

// SDL's per-surface alpha runs from 0 to 255 (255 opaque), ours from 0 to
// 256; the weights compared are the same number.
SDL_Surface* blendSurfaceOf(const Sprite* sprite, int32_t alpha, bool keyed) {
    SDL_Surface* s = keyed ? keyedSurfaceOf(sprite) : surfaceOf(sprite);
    SDL_SetAlpha(s, SDL_SRCALPHA | (keyed ? SDL_RLEACCEL : 0), static_cast<Uint8>(alpha));
    return s;
}

int64_t area(const Sprite* s) { return static_cast<int64_t>(s->width) * s->height; }

// Pixels of the sprite's rectangle inside the screen when its top-left
// corner is at (x, y).
int64_t visibleArea(const Sprite* s, int32_t x, int32_t y) {
    const int32_t x0 = larger(x, 0), y0 = larger(y, 0);
    const int32_t x1 = smaller(x + s->width, kScreenW), y1 = smaller(y + s->height, kScreenH);
    return static_cast<int64_t>(x1 - x0) * (y1 - y0);
}

// Where a sprite sits centred on the screen.
int32_t centreX(const Sprite* s) { return (kScreenW - s->width) / 2; }
int32_t centreY(const Sprite* s) { return (kScreenH - s->height) / 2; }

void sdlBlit(SDL_Surface* surface, int32_t x, int32_t y) {
    SDL_Rect at{static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
    SDL_BlitSurface(surface, nullptr, z_screen, &at);
}

// ---- the table ------------------------------------------------------------

using Draw = void (*)(const GfxPair&);

GfxPair& addPair(const char* name, int64_t pixels, Draw ours, Draw sdl, Draw floor) {
    if (pairCount == kMaxPairs) {
        fprintf(stderr, "bench: more than %d pairs\n", kMaxPairs);
        exit(1);
    }
    GfxPair& p = gfx_pairs[pairCount++];
    snprintf(p.name, sizeof p.name, "%s", name);
    p.ours = {ours, pixels};
    p.sdl = {sdl, pixels};
    p.floor = {floor, pixels};
    return p;
}

// The sides every blit pair shares: SDL blits the pair's surface where ours
// draws the sprite.
void sdlSide(const GfxPair& p) { sdlBlit(p.surface, p.x, p.y); }

// The floor of a blit: memcpy of each sprite row into the screen.
void copyRows(const GfxPair& p) {
    const Sprite* s = p.sprite;
    Pixel* dst = z_pixels + p.y * z_width + p.x;
    for (int32_t j = 0; j < s->height; ++j)
        memcpy(dst + j * z_width, s->pixels + j * s->width, s->width * sizeof(Pixel));
}

struct Subject {
    const char* name;
    int32_t w, h;
};

// The bars the screen draws, the whole screen, and a large sprite.
constexpr Subject kSubjects[] = {{"bar 312x17", 312, 17},
                                 {"bar 312x23", 312, 23},
                                 {"screen 320x240", 320, 240},
                                 {"large 256x200", 256, 200}};
constexpr int32_t kSubjectCount = sizeof kSubjects / sizeof kSubjects[0];
const Sprite* subjectSprites[kSubjectCount];

void addBlits() {
    char name[48];
    for (int32_t i = 0; i < kSubjectCount; ++i) {
        const Sprite* sp = subjectSprites[i];
        const int32_t x = centreX(sp), y = centreY(sp);
        snprintf(name, sizeof name, "opaque %s", kSubjects[i].name);
        GfxPair& opaque = addPair(
            name, area(sp), [](const GfxPair& p) { z_blit_NCNT_plain(p.sprite, p.x, p.y); },
            sdlSide, copyRows);
        opaque.sprite = sp, opaque.surface = surfaceOf(sp), opaque.x = x, opaque.y = y;
        snprintf(name, sizeof name, "keyed %s", kSubjects[i].name);
        GfxPair& keyed = addPair(
            name, area(sp), [](const GfxPair& p) { z_blit_NCT_plain(p.sprite, p.x, p.y); }, sdlSide,
            nullptr);
        keyed.sprite = sp, keyed.surface = keyedSurfaceOf(sp), keyed.x = x, keyed.y = y;
    }
    // The large sprite hanging over the top-left corner, and over the
    // bottom-right one: the clipped walk cuts runs at both edges.
    constexpr struct {
        const char* where;
        int32_t x, y;
    } kCorners[] = {{"top-left", -70, -50}, {"bottom-right", 150, 120}};
    const Sprite* large = subjectSprites[kSubjectCount - 1];
    for (const auto& corner : kCorners) {
        snprintf(name, sizeof name, "keyed clipped %s %s", kSubjects[kSubjectCount - 1].name,
                 corner.where);
        GfxPair& p = addPair(
            name, visibleArea(large, corner.x, corner.y),
            [](const GfxPair& q) { z_blit_CT_plain(q.sprite, q.x, q.y); }, sdlSide, nullptr);
        p.sprite = large, p.surface = keyedSurfaceOf(large), p.x = corner.x, p.y = corner.y;
    }
}

void addBlends() {
    char name[48];
    constexpr int32_t kWeights[] = {128, 200};
    for (int32_t alpha : kWeights) {
        for (int32_t i = 0; i < kSubjectCount; ++i) {
            const Sprite* sp = subjectSprites[i];
            if (sp->width == kScreenW) continue;  // the tool blends bars and pictures, not screens
            const int32_t x = centreX(sp), y = centreY(sp);
            snprintf(name, sizeof name, "blend %s alpha %d", kSubjects[i].name, alpha);
            GfxPair& plain = addPair(
                name, area(sp),
                [](const GfxPair& p) { z_blit_NCNT_a(p.sprite, p.x, p.y, p.value); }, sdlSide,
                nullptr);
            plain.sprite = sp, plain.surface = blendSurfaceOf(sp, alpha, false);
            plain.x = x, plain.y = y, plain.value = alpha;
            snprintf(name, sizeof name, "blend keyed %s alpha %d", kSubjects[i].name, alpha);
            GfxPair& keyed = addPair(
                name, area(sp), [](const GfxPair& p) { z_blit_NCT_a(p.sprite, p.x, p.y, p.value); },
                sdlSide, nullptr);
            keyed.sprite = sp, keyed.surface = blendSurfaceOf(sp, alpha, true);
            keyed.x = x, keyed.y = y, keyed.value = alpha;
        }
    }
}

// The bars' rectangles run from an odd column to an even one as on the
// screen (x 5 to 316), so both single end pixels are written.
constexpr int32_t kBarLeft = 5, kBarWidth = 312, kBarTop = 20;

void addFills() {
    addPair(
        "fill screen 320x240", kScreenPixels, [](const GfxPair&) { z_draw_fill(kColour); },
        [](const GfxPair&) { SDL_FillRect(z_screen, nullptr, kColour); },
        [](const GfxPair&) { memset(z_pixels, 0x12, kScreenPixels * sizeof(Pixel)); });
    char name[48];
    constexpr int32_t kHeights[] = {17, 23};
    for (int32_t h : kHeights) {
        snprintf(name, sizeof name, "rectangle %dx%d", kBarWidth, h);
        GfxPair& p = addPair(
            name, kBarWidth * h,
            [](const GfxPair& q) {
                z_draw_rectangle(kBarLeft, kBarTop, kBarLeft + kBarWidth - 1, kBarTop + q.value - 1,
                                 kColour);
            },
            [](const GfxPair& q) {
                SDL_Rect r{kBarLeft, kBarTop, kBarWidth, static_cast<Uint16>(q.value)};
                SDL_FillRect(z_screen, &r, kColour);
            },
            // memset of each row's bytes
            [](const GfxPair& q) {
                for (int32_t y = kBarTop; y < kBarTop + q.value; ++y)
                    memset(z_pixels + y * z_width + kBarLeft, 0x12, kBarWidth * sizeof(Pixel));
            });
        p.value = h;
    }
}

// ---- text -------------------------------------------------------------------

// A console line of 40 characters.
constexpr const char* kLine = "Wrote /mnt/sd/game/Vectorblaster-10.ini!";
// The tool's full font: the strip at (0, 9), 505 x 9, of the interface sheet.
constexpr int32_t kStripX = 0, kStripY = 9, kStripW = 505, kStripH = 9;

int32_t textFont = -1;
SDL_Surface* glyphSurfaces[256];

// The same glyphs as colour-keyed SDL surfaces, cut from the strip by the
// fonts' own rules: the height from the marker in the first column, each
// width up to the marker column that follows the glyph.
void cutGlyphSurfaces(const Sheet* sheet) {
    Sheet* strip = z_blit_makeSheet2(sheet, kStripX, kStripY, kStripW, kStripH);
    int32_t height = 1;
    while (strip->pixels[height * strip->width] != strip->limit) ++height;
    for (int32_t i = 0, x = 0; Z_FONT_CHARS[i]; ++i) {
        int32_t w = 1;
        while (strip->pixels[x + w] != strip->limit) ++w;
        const Sprite* glyph = z_blit_makeSpriteZoom(strip, x, 0, w, height, 1);
        glyphSurfaces[static_cast<unsigned char>(Z_FONT_CHARS[i])] = keyedSurfaceOf(glyph);
        x += w + 1;
    }
    z_blit_freeSheet(strip);
}

// Lays the line out as the fonts do: a space advances 4, a glyph its width
// plus a one-pixel gap.
void sdlText(int32_t x, int32_t y, const char* text) {
    for (const char* c = text; *c; ++c) {
        if (*c == ' ') {
            x += 4;
            continue;
        }
        SDL_Surface* g = glyphSurfaces[static_cast<unsigned char>(*c)];
        sdlBlit(g, x, y);
        x += g->w + 1;
    }
}

void addText() {
    Sheet* sheet = z_blit_makeSheet(gfx_ini_data, gfx_ini_w, gfx_ini_h);
    textFont = z_font_load(sheet, kStripX, kStripY, kStripW, kStripH, 1, Z_FONT_ALL);
    cutGlyphSurfaces(sheet);
    z_blit_freeSheet(sheet);
    int64_t linePixels = 0;
    for (const char* c = kLine; *c; ++c) {
        const SDL_Surface* g = glyphSurfaces[static_cast<unsigned char>(*c)];
        if (*c != ' ') linePixels += g->w * g->h;
    }
    // The tool draws its text through blitter 1, z_blit_NCT_plain.
    addPair(
        "text 40 characters", linePixels,
        [](const GfxPair&) { z_font_text(Z_FONT_LEFT, 8, 100, textFont, 1, kLine); },
        [](const GfxPair&) { sdlText(8, 100, kLine); }, nullptr);
}

// ---- fades and the tear-fix copy --------------------------------------------

// Every reading is a second after the one before: each frame is late, so
// pacing never waits and a fade's time is its pixel work (plus one event
// poll and one presentation per frame).
uint32_t lateClock() {
    static uint32_t micros = 0;
    micros += 1000000;
    return micros;
}

// At 30 frames per second speed 2 gives a weight step of 32: 9 frames.
constexpr int32_t kFadeSpeed = 2;
constexpr int64_t kFadeFrames = 9;

Pixel* savedFrame;
Pixel* otherFrame;
Pixel* rotatedFrame;

void copyFrame(const GfxPair&) { memcpy(z_pixels, savedFrame, kScreenPixels * sizeof(Pixel)); }

void addFades() {
    savedFrame = static_cast<Pixel*>(z_mem_alloc(kScreenPixels * sizeof(Pixel)));
    otherFrame = static_cast<Pixel*>(z_mem_alloc(kScreenPixels * sizeof(Pixel)));
    rotatedFrame = static_cast<Pixel*>(z_mem_alloc(kScreenPixels * sizeof(Pixel)));
    memcpy(savedFrame, z_pixels, kScreenPixels * sizeof(Pixel));
    for (int64_t i = 0; i < kScreenPixels; ++i) otherFrame[i] = 0x4321;
    // One call of a fade is the whole fade; its pixels are those of every
    // frame, so the figures are per frame's worth of pixels. The floor is
    // one frame's copy.
    GfxPair& from = addPair(
        "fade from black, per frame", kFadeFrames * kScreenPixels,
        [](const GfxPair&) { z_fade_fromBlack(kFadeSpeed); }, nullptr, copyFrame);
    from.floor.pixels = kScreenPixels;
    GfxPair& cross = addPair(
        "cross-fade, per frame", kFadeFrames * kScreenPixels,
        [](const GfxPair&) { z_fade_screens(otherFrame, kFadeSpeed); }, nullptr, copyFrame);
    cross.floor.pixels = kScreenPixels;
    addPair(
        "tear-fix rotated copy", kScreenPixels,
        [](const GfxPair&) { z_screen_rotateCopy(rotatedFrame, z_pixels); }, nullptr,
        [](const GfxPair&) { memcpy(rotatedFrame, z_pixels, kScreenPixels * sizeof(Pixel)); });
}

bool screenIs565() {
    const SDL_PixelFormat* f = z_screen->format;
    return f->BitsPerPixel == 16 && f->Rmask == 0xF800 && f->Gmask == 0x07E0 && f->Bmask == 0x001F;
}

}  // namespace

int32_t gfx_start() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    zel_defaults();
    zel_set("quiet", "yes");
    zel_set("window", "yes");
    zel_set("width", "320");
    zel_set("height", "240");
    zel_set("fps", "30");
    zel_set("sound", "no");
    zel_set("fakeScreen", "no");
    zel_set("fixWizTear", "no");
    z_time_setSource(lateClock);
    z_app_start("font");
    if (z_screen != nullptr && screenIs565()) return 1;
    fprintf(stderr,
            "bench: the screen is not RGB565; SDL would convert and the pairs would not compare\n");
    return 0;
}

int32_t gfx_makePairs() {
    for (int32_t i = 0; i < kSubjectCount; ++i) {
        Sheet* sheet = makePicture(kSubjects[i].w, kSubjects[i].h);
        subjectSprites[i] = z_blit_makeSpriteZoom(sheet, 0, 0, kSubjects[i].w, kSubjects[i].h, 1);
        z_blit_freeSheet(sheet);
    }
    addBlits();
    addBlends();
    addFills();
    addText();
    addFades();
    return pairCount;
}

const GfxSide& gfx_side(const GfxPair& pair, const char* which) {
    if (strcmp(which, GFX_SDL) == 0) return pair.sdl;
    if (strcmp(which, GFX_FLOOR) == 0) return pair.floor;
    return pair.ours;
}
