// Side-by-side benchmarks of the framework's pixel code against what a
// developer would otherwise use: SDL 1.2's own blitters and fills on 16-bit
// surfaces in the screen's own format (so SDL converts nothing), and
// memcpy/memset of the same bytes as the floor. Every pair is measured in
// one run; at the end one table shows megapixels per second for each side,
// the ratio of the times per pixel ours / SDL (at most 1.0: ours is at least
// as fast) and ours / floor.
//
// Both sides of a pair cover the same target pixels: the same rectangle,
// the same opaque runs, the same clipped part. A pair's pixel count is the
// area it covers (for keyed sprites the whole rectangle, holes included,
// on both sides), so the ratios are ratios of times.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "gfx/ini.h"
#include "zel.h"

namespace {

constexpr int32_t kScreenW = 320;
constexpr int32_t kScreenH = 240;
constexpr int64_t kScreenPixels = kScreenW * kScreenH;
constexpr Pixel kKey = 0xF81F;
constexpr Pixel kColour = 0x1234;

// ---- the two sides' pictures ----------------------------------------------

// A gradient with transparent holes: rows of 12-pixel runs between 6-pixel
// gaps, so the keyed blitters see many runs per row as with the artwork.
Sheet* makePicture(int32_t w, int32_t h) {
    std::vector<Pixel> pixels(static_cast<size_t>(w) * h);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            Pixel p = static_cast<Pixel>(((x * 31 / (w - 1)) << 11) | ((y * 63 / (h - 1)) << 5) |
                                         ((x + y) & 31));
            if (p == kKey) p = 0xF81E;
            if ((x / 6 + y / 5) % 3 == 0) p = kKey;
            pixels[static_cast<size_t>(y) * w + x] = p;
        }
    }
    pixels.back() = kKey;  // the sheet's transparent colour is its last pixel
    int32_t units = 0;
    void* stream = z_mem_encodeRLE(pixels.data(), w * h, 2, &units);
    Sheet* sheet = z_blit_makeSheet(stream, w, h);
    free(stream);
    return sheet;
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
    const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int32_t x1 = std::min(x + s->width, kScreenW), y1 = std::min(y + s->height, kScreenH);
    return static_cast<int64_t>(x1 - x0) * (y1 - y0);
}

// Where a sprite sits centred on the screen.
int32_t centreX(const Sprite* s) { return (kScreenW - s->width) / 2; }
int32_t centreY(const Sprite* s) { return (kScreenH - s->height) / 2; }

void sdlBlit(SDL_Surface* surface, int32_t x, int32_t y) {
    SDL_Rect at{static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
    SDL_BlitSurface(surface, nullptr, z_screen, &at);
}

// The floor of a blit: memcpy of each sprite row into the screen.
void copyRows(const Sprite* s, int32_t x, int32_t y) {
    Pixel* dst = z_pixels + y * z_width + x;
    for (int32_t j = 0; j < s->height; ++j)
        memcpy(dst + j * z_width, s->pixels + j * s->width, s->width * sizeof(Pixel));
}

// ---- pairs ------------------------------------------------------------------

// The sides of a pair, as the table's columns name them.
constexpr const char* kOurs = "ours";
constexpr const char* kSdlSide = "sdl";
constexpr const char* kFloor = "floor";

// Registers one side of a pair: `draw` repeated, each call covering
// `pixels` target pixels.
// The pairs in the order they were registered, for the table.
std::vector<std::string> pairOrder;

void side(const std::string& pair, const char* which, int64_t pixels, std::function<void()> draw) {
    if (std::find(pairOrder.begin(), pairOrder.end(), pair) == pairOrder.end())
        pairOrder.push_back(pair);
    benchmark::RegisterBenchmark((pair + "/" + which).c_str(),
                                 [pixels, draw](benchmark::State& state) {
                                     for (auto _ : state) {
                                         draw();
                                         benchmark::ClobberMemory();
                                     }
                                     state.SetItemsProcessed(state.iterations() * pixels);
                                 });
}

void pair(const std::string& name, int64_t pixels, std::function<void()> ours,
          std::function<void()> sdl, std::function<void()> floor = nullptr) {
    side(name, kOurs, pixels, std::move(ours));
    if (sdl) side(name, kSdlSide, pixels, std::move(sdl));
    if (floor) side(name, kFloor, pixels, std::move(floor));
}

// ---- blits ----------------------------------------------------------------

struct Subject {
    const char* name;
    const Sprite* sprite;
    SDL_Surface* opaque;
    SDL_Surface* keyed;
};

// The bars the screen draws, the whole screen, and a large sprite.
std::vector<Subject> makeSubjects() {
    std::vector<Subject> subjects;
    for (auto [name, w, h] :
         {std::tuple{"bar 312x17", 312, 17}, std::tuple{"bar 312x23", 312, 23},
          std::tuple{"screen 320x240", 320, 240}, std::tuple{"large 256x200", 256, 200}}) {
        Sheet* sheet = makePicture(w, h);
        const Sprite* sprite = z_blit_makeSpriteZoom(sheet, 0, 0, w, h, 1);
        z_blit_freeSheet(sheet);
        subjects.push_back({name, sprite, surfaceOf(sprite), keyedSurfaceOf(sprite)});
    }
    return subjects;
}

void registerBlits(const std::vector<Subject>& subjects) {
    for (const Subject& s : subjects) {
        const Sprite* sp = s.sprite;
        const int32_t x = centreX(sp), y = centreY(sp);
        pair(
            std::string("opaque ") + s.name, area(sp), [=] { z_blit_NCNT_plain(sp, x, y); },
            [=] { sdlBlit(s.opaque, x, y); }, [=] { copyRows(sp, x, y); });
        pair(
            std::string("keyed ") + s.name, area(sp), [=] { z_blit_NCT_plain(sp, x, y); },
            [=] { sdlBlit(s.keyed, x, y); });
    }
    // The large sprite hanging over the top-left corner, and over the
    // bottom-right one: the clipped walk cuts runs at both edges.
    const Subject& large = subjects.back();
    for (auto [where, x, y] :
         {std::tuple{"top-left", -70, -50}, std::tuple{"bottom-right", 150, 120}}) {
        const Sprite* sp = large.sprite;
        pair(
            std::string("keyed clipped ") + large.name + " " + where, visibleArea(sp, x, y),
            [=] { z_blit_CT_plain(sp, x, y); }, [=] { sdlBlit(large.keyed, x, y); });
    }
}

void registerBlends(const std::vector<Subject>& subjects) {
    for (int32_t alpha : {128, 200}) {
        for (const Subject& s : subjects) {
            if (s.sprite->width == kScreenW)
                continue;  // the tool blends bars and pictures, not screens
            const Sprite* sp = s.sprite;
            const int32_t x = centreX(sp), y = centreY(sp);
            const std::string suffix = std::string(s.name) + " alpha " + std::to_string(alpha);
            SDL_Surface* plain = blendSurfaceOf(sp, alpha, false);
            SDL_Surface* keyed = blendSurfaceOf(sp, alpha, true);
            pair(
                "blend " + suffix, area(sp), [=] { z_blit_NCNT_a(sp, x, y, alpha); },
                [=] { sdlBlit(plain, x, y); });
            pair(
                "blend keyed " + suffix, area(sp), [=] { z_blit_NCT_a(sp, x, y, alpha); },
                [=] { sdlBlit(keyed, x, y); });
        }
    }
}

// ---- fills ------------------------------------------------------------------

void registerFills() {
    pair(
        "fill screen 320x240", kScreenPixels, [] { z_draw_fill(kColour); },
        [] { SDL_FillRect(z_screen, nullptr, kColour); },
        [] { memset(z_pixels, 0x12, kScreenPixels * sizeof(Pixel)); });
    // The bars' rectangles, from an odd column to an even one as on the
    // screen (x 5 to 316), so both single end pixels are written.
    for (int32_t h : {17, 23}) {
        pair(
            "rectangle 312x" + std::to_string(h), 312 * h,
            [h] { z_draw_rectangle(5, 20, 316, 19 + h, kColour); },
            [h] {
                SDL_Rect r{5, 20, 312, static_cast<Uint16>(h)};
                SDL_FillRect(z_screen, &r, kColour);
            });
    }
}

// ---- text -------------------------------------------------------------------

// A console line of 40 characters.
constexpr const char* kLine = "Wrote /mnt/sd/game/Vectorblaster-10.ini!";
// The tool's full font: the strip at (0, 9), 505 x 9, of the interface sheet.
constexpr int32_t kStripX = 0, kStripY = 9, kStripW = 505, kStripH = 9;

struct Glyphs {
    int32_t font = -1;
    SDL_Surface* surfaces[256] = {};
    int64_t linePixels = 0;
};

// The same glyphs as colour-keyed SDL surfaces, cut from the strip by the
// fonts' own rules: the height from the marker in the first column, each
// width up to the marker column that follows the glyph.
void cutGlyphSurfaces(const Sheet* sheet, Glyphs& glyphs) {
    Sheet* strip = z_blit_makeSheet2(sheet, kStripX, kStripY, kStripW, kStripH);
    int32_t height = 1;
    while (strip->pixels[height * strip->width] != strip->limit) ++height;
    for (int32_t i = 0, x = 0; Z_FONT_CHARS[i]; ++i) {
        int32_t w = 1;
        while (strip->pixels[x + w] != strip->limit) ++w;
        const Sprite* glyph = z_blit_makeSpriteZoom(strip, x, 0, w, height, 1);
        glyphs.surfaces[static_cast<unsigned char>(Z_FONT_CHARS[i])] = keyedSurfaceOf(glyph);
        x += w + 1;
    }
    z_blit_freeSheet(strip);
}

// Lays the line out as the fonts do: a space advances 4, a glyph its width
// plus a one-pixel gap.
void sdlText(const Glyphs& glyphs, int32_t x, int32_t y, const char* text) {
    for (const char* c = text; *c; ++c) {
        if (*c == ' ') {
            x += 4;
            continue;
        }
        SDL_Surface* g = glyphs.surfaces[static_cast<unsigned char>(*c)];
        sdlBlit(g, x, y);
        x += g->w + 1;
    }
}

void registerText(Glyphs& glyphs) {
    Sheet* sheet = z_blit_makeSheet(gfx_ini_data, gfx_ini_w, gfx_ini_h);
    glyphs.font = z_font_load(sheet, kStripX, kStripY, kStripW, kStripH, 1, Z_FONT_ALL);
    cutGlyphSurfaces(sheet, glyphs);
    z_blit_freeSheet(sheet);
    for (const char* c = kLine; *c; ++c) {
        if (*c != ' ')
            glyphs.linePixels += glyphs.surfaces[static_cast<unsigned char>(*c)]->w *
                                 glyphs.surfaces[static_cast<unsigned char>(*c)]->h;
    }
    // The tool draws its text through blitter 1, z_blit_NCT_plain.
    const Glyphs* g = &glyphs;
    pair(
        "text 40 characters", glyphs.linePixels,
        [g] { z_font_text(Z_FONT_LEFT, 8, 100, g->font, 1, kLine); },
        [g] { sdlText(*g, 8, 100, kLine); });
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

void registerFades() {
    static std::vector<Pixel> saved, other(kScreenPixels, 0x4321), rotated(kScreenPixels);
    saved.assign(z_pixels, z_pixels + kScreenPixels);
    const auto copyFrame = [] { memcpy(z_pixels, saved.data(), kScreenPixels * sizeof(Pixel)); };
    // One benchmark iteration is a whole fade; its pixels are those of
    // every frame, so the rate is per frame's worth of pixels.
    pair(
        "fade from black, per frame", kFadeFrames * kScreenPixels,
        [] { z_fade_fromBlack(kFadeSpeed); }, nullptr);
    side("fade from black, per frame", kFloor, kScreenPixels, copyFrame);
    pair(
        "cross-fade, per frame", kFadeFrames * kScreenPixels,
        [] { z_fade_screens(other.data(), kFadeSpeed); }, nullptr);
    side("cross-fade, per frame", kFloor, kScreenPixels, copyFrame);
    pair(
        "tear-fix rotated copy", kScreenPixels,
        [] { z_screen_rotateCopy(rotated.data(), z_pixels); }, nullptr,
        [] { memcpy(rotated.data(), z_pixels, kScreenPixels * sizeof(Pixel)); });
}

// ---- the table ----------------------------------------------------------------

// Prints a dot per run on standard error while the benchmarks run; at the
// end it prints the pairs side by side, in the order they were registered,
// each side's rate the median of its repetitions.
class PairTable : public benchmark::BenchmarkReporter {
public:
    explicit PairTable(std::vector<std::string> order) : order_(std::move(order)) {}
    bool ReportContext(const Context&) override {
        fprintf(stderr, "bench: running the pairs");
        return true;
    }
    void ReportRuns(const std::vector<Run>& runs) override {
        fputc('.', stderr);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            auto items = run.counters.find("items_per_second");
            if (items == run.counters.end()) continue;
            const std::string name = run.benchmark_name();
            const size_t slash = name.rfind('/');
            rates_[name.substr(0, slash)][name.substr(slash + 1)].push_back(items->second.value /
                                                                            1e6);
        }
    }
    void Finalize() override {
        fputc('\n', stderr);
        printf("%-44s %11s %11s %8s %11s %10s\n", "pair", "ours MPix/s", "SDL MPix/s", "ours/SDL",
               "floor MPix/s", "ours/floor");
        for (const std::string& pair : order_) {
            if (!rates_.count(pair)) continue;  // filtered out
            std::map<std::string, std::vector<double>>& sides = rates_[pair];
            const double ours = median(sides[kOurs]);
            printf("%-44s %11.1f ", pair.c_str(), ours);
            column(sides, kSdlSide, ours);
            column(sides, kFloor, ours);
            printf("\n");
        }
    }

private:
    static double median(std::vector<double> rates) {
        if (rates.empty()) return 0;
        std::sort(rates.begin(), rates.end());
        const size_t n = rates.size();
        return n % 2 ? rates[n / 2] : (rates[n / 2 - 1] + rates[n / 2]) / 2;
    }
    // A side's rate and the ratio of times per pixel ours / that side.
    static void column(std::map<std::string, std::vector<double>>& sides, const char* which,
                       double ours) {
        const double rate = sides.count(which) ? median(sides[which]) : 0;
        if (rate > 0 && ours > 0)
            printf("%11.1f %9.2f  ", rate, rate / ours);
        else
            printf("%11s %9s  ", "-", "-");
    }

    std::vector<std::string> order_;
    std::map<std::string, std::map<std::string, std::vector<double>>> rates_;
};

// The framework started as the tool starts it, on SDL's dummy video driver:
// a 320x240 16-bit screen drawn into directly, no sound, 30 frames per
// second on the late clock.
void startFramework() {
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
}

bool screenIs565() {
    const SDL_PixelFormat* f = z_screen->format;
    return f->BitsPerPixel == 16 && f->Rmask == 0xF800 && f->Gmask == 0x07E0 && f->Bmask == 0x001F;
}

}  // namespace

int main(int argc, char** argv) {
    startFramework();
    if (!screenIs565()) {
        fprintf(
            stderr,
            "bench: the screen is not RGB565; SDL would convert and the pairs would not compare\n");
        return 1;
    }
    const std::vector<Subject> subjects = makeSubjects();
    Glyphs glyphs;
    registerBlits(subjects);
    registerBlends(subjects);
    registerFills();
    registerText(glyphs);
    registerFades();
    // Five short repetitions of every side, interleaved at random, so that a
    // moment of load on the machine falls on a few runs of either side and
    // the medians stay put; options given on the command line come later
    // and override these.
    std::vector<char*> args = {argv[0], const_cast<char*>("--benchmark_repetitions=5"),
                               const_cast<char*>("--benchmark_min_time=0.1"),
                               const_cast<char*>("--benchmark_enable_random_interleaving=true")};
    args.insert(args.end(), argv + 1, argv + argc);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    PairTable table(pairOrder);
    benchmark::RunSpecifiedBenchmarks(&table);
    benchmark::Shutdown();
    return 0;
}
