// Side-by-side benchmarks of the framework's pixel code against what a
// developer would otherwise use: SDL 1.2's own blitters and fills on 16-bit
// surfaces, and memcpy/memset of the same bytes as the floor. Every pair is
// measured in one run; at the end one table shows megapixels per second for
// both sides and the ratio of their times per pixel (ours / theirs: at most
// 1.0 means ours is at least as fast).
#include <benchmark/benchmark.h>

#include <SDL/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "gfx/ini.h"
#include "zel.h"

namespace {

constexpr int32_t SCREEN_W = 320;
constexpr int32_t SCREEN_H = 240;
constexpr Pixel KEY = 0xF81F;

// Test pictures: a gradient with transparent holes, so the keyed blitters
// see several spans per row as the tool's artwork does.
Sheet* makePicture(int32_t w, int32_t h, bool holes) {
    std::vector<Pixel> pixels(static_cast<size_t>(w) * h);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            Pixel p = static_cast<Pixel>(((x * 31 / (w > 1 ? w - 1 : 1)) << 11) | ((y * 63 / (h > 1 ? h - 1 : 1)) << 5) | ((x + y) & 31));
            if (p == KEY) p = 0xF81E;
            if (holes && ((x / 6 + y / 5) % 3 == 0)) p = KEY;
            pixels[static_cast<size_t>(y) * w + x] = p;
        }
    }
    pixels.back() = KEY;  // the sheet's transparent colour is its last pixel
    int32_t units = 0;
    void* stream = z_mem_encodeRLE(pixels.data(), w * h, 2, &units);
    Sheet* sheet = z_blit_makeSheet(stream, w, h);
    free(stream);
    return sheet;
}

SDL_Surface* surfaceOf(const Sprite* sprite) {
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, sprite->width, sprite->height, 16, 0xF800, 0x07E0, 0x001F, 0);
    SDL_LockSurface(s);
    for (int32_t y = 0; y < sprite->height; ++y) {
        memcpy(static_cast<uint8_t*>(s->pixels) + y * s->pitch, sprite->pixels + y * sprite->width, sprite->width * 2);
    }
    SDL_UnlockSurface(s);
    return s;
}

struct Subject {
    Sprite* sprite;
    SDL_Surface* opaque;
    SDL_Surface* keyed;
};

std::map<std::string, Subject> subjects;

const Subject& subject(const char* name) { return subjects.at(name); }

void addSubject(const char* name, int32_t w, int32_t h) {
    Sheet* sheet = makePicture(w, h, true);
    Sprite* sprite = z_blit_makeSpriteZoom(sheet, 0, 0, w, h, 1);
    z_blit_freeSheet(sheet);
    SDL_Surface* opaque = surfaceOf(sprite);
    SDL_Surface* keyed = surfaceOf(sprite);
    SDL_SetColorKey(keyed, SDL_SRCCOLORKEY | SDL_RLEACCEL, KEY);
    subjects[name] = {sprite, opaque, keyed};
}

void setPixels(benchmark::State& state, int64_t perIteration) {
    state.SetItemsProcessed(state.iterations() * perIteration);
}

int64_t area(const Sprite* s) { return static_cast<int64_t>(s->width) * s->height; }

// Where a sprite of the given size sits centred on the screen.
int32_t centreX(const Sprite* s) { return (SCREEN_W - s->width) / 2; }
int32_t centreY(const Sprite* s) { return (SCREEN_H - s->height) / 2; }

void blitSdl(benchmark::State& state, SDL_Surface* surface, int32_t x, int32_t y) {
    for (auto _ : state) {
        SDL_Rect at{static_cast<Sint16>(x), static_cast<Sint16>(y), 0, 0};
        SDL_BlitSurface(surface, nullptr, z_screen, &at);
        benchmark::ClobberMemory();
    }
}

// Pixels an SDL blit at (x, y) actually writes after clipping.
int64_t clippedArea(const Sprite* s, int32_t x, int32_t y) {
    int32_t x0 = x < 0 ? 0 : x, y0 = y < 0 ? 0 : y;
    int32_t x1 = x + s->width > SCREEN_W ? SCREEN_W : x + s->width;
    int32_t y1 = y + s->height > SCREEN_H ? SCREEN_H : y + s->height;
    return static_cast<int64_t>(x1 - x0) * (y1 - y0);
}

template <typename Draw>
void runOurs(benchmark::State& state, Draw draw) {
    for (auto _ : state) {
        draw();
        benchmark::ClobberMemory();
    }
}

// ---- opaque and keyed blits ----------------------------------------------

void registerBlits() {
    for (const char* name : {"bar312x17", "bar312x23", "screen320x240", "large256x200"}) {
        std::string n = name;
        benchmark::RegisterBenchmark(("opaque " + n + "/ours").c_str(), [name](benchmark::State& st) {
            const Subject& s = subject(name);
            runOurs(st, [&] { z_blit_NCNT_plain(s.sprite, centreX(s.sprite), centreY(s.sprite)); });
            setPixels(st, area(s.sprite));
        });
        benchmark::RegisterBenchmark(("opaque " + n + "/sdl").c_str(), [name](benchmark::State& st) {
            const Subject& s = subject(name);
            blitSdl(st, s.opaque, centreX(s.sprite), centreY(s.sprite));
            setPixels(st, area(s.sprite));
        });
        benchmark::RegisterBenchmark(("opaque " + n + "/memcpy").c_str(), [name](benchmark::State& st) {
            const Subject& s = subject(name);
            for (auto _ : st) {
                Pixel* dst = z_pixels + centreY(s.sprite) * z_width + centreX(s.sprite);
                for (int32_t y = 0; y < s.sprite->height; ++y) {
                    memcpy(dst + y * z_width, s.sprite->pixels + y * s.sprite->width, s.sprite->width * 2);
                }
                benchmark::ClobberMemory();
            }
            setPixels(st, area(s.sprite));
        });
        benchmark::RegisterBenchmark(("keyed " + n + "/ours").c_str(), [name](benchmark::State& st) {
            const Subject& s = subject(name);
            runOurs(st, [&] { z_blit_NCT_plain(s.sprite, centreX(s.sprite), centreY(s.sprite)); });
            setPixels(st, area(s.sprite));
        });
        benchmark::RegisterBenchmark(("keyed " + n + "/sdl").c_str(), [name](benchmark::State& st) {
            const Subject& s = subject(name);
            blitSdl(st, s.keyed, centreX(s.sprite), centreY(s.sprite));
            setPixels(st, area(s.sprite));
        });
    }
    // Clipped and keyed: the large sprite hanging over the top-left corner.
    benchmark::RegisterBenchmark("keyed clipped large256x200/ours", [](benchmark::State& st) {
        const Subject& s = subject("large256x200");
        runOurs(st, [&] { z_blit_CT_plain(s.sprite, -70, -50); });
        setPixels(st, clippedArea(s.sprite, -70, -50));
    });
    benchmark::RegisterBenchmark("keyed clipped large256x200/sdl", [](benchmark::State& st) {
        const Subject& s = subject("large256x200");
        blitSdl(st, s.keyed, -70, -50);
        setPixels(st, clippedArea(s.sprite, -70, -50));
    });
}

// ---- blended blits -------------------------------------------------------

void registerBlends() {
    for (int32_t alpha : {128, 200}) {
        for (const char* name : {"bar312x17", "large256x200"}) {
            std::string n = std::string(name) + " alpha " + std::to_string(alpha);
            benchmark::RegisterBenchmark(("blend " + n + "/ours").c_str(), [name, alpha](benchmark::State& st) {
                const Subject& s = subject(name);
                runOurs(st, [&] { z_blit_NCNT_a(s.sprite, centreX(s.sprite), centreY(s.sprite), alpha); });
                setPixels(st, area(s.sprite));
            });
            benchmark::RegisterBenchmark(("blend " + n + "/sdl").c_str(), [name, alpha](benchmark::State& st) {
                const Subject& s = subject(name);
                SDL_SetAlpha(s.opaque, SDL_SRCALPHA, static_cast<Uint8>(alpha > 255 ? 255 : alpha));
                blitSdl(st, s.opaque, centreX(s.sprite), centreY(s.sprite));
                SDL_SetAlpha(s.opaque, 0, 255);
                setPixels(st, area(s.sprite));
            });
            benchmark::RegisterBenchmark(("blend keyed " + n + "/ours").c_str(), [name, alpha](benchmark::State& st) {
                const Subject& s = subject(name);
                runOurs(st, [&] { z_blit_NCT_a(s.sprite, centreX(s.sprite), centreY(s.sprite), alpha); });
                setPixels(st, area(s.sprite));
            });
            benchmark::RegisterBenchmark(("blend keyed " + n + "/sdl").c_str(), [name, alpha](benchmark::State& st) {
                const Subject& s = subject(name);
                SDL_SetAlpha(s.keyed, SDL_SRCALPHA | SDL_RLEACCEL, static_cast<Uint8>(alpha > 255 ? 255 : alpha));
                blitSdl(st, s.keyed, centreX(s.sprite), centreY(s.sprite));
                SDL_SetAlpha(s.keyed, 0, 255);
                setPixels(st, area(s.sprite));
            });
        }
    }
}

// ---- fills ---------------------------------------------------------------

void registerFills() {
    benchmark::RegisterBenchmark("fill screen/ours", [](benchmark::State& st) {
        runOurs(st, [] { z_draw_fill(0x1234); });
        setPixels(st, SCREEN_W * SCREEN_H);
    });
    benchmark::RegisterBenchmark("fill screen/sdl", [](benchmark::State& st) {
        for (auto _ : st) {
            SDL_FillRect(z_screen, nullptr, 0x1234);
            benchmark::ClobberMemory();
        }
        setPixels(st, SCREEN_W * SCREEN_H);
    });
    benchmark::RegisterBenchmark("fill screen/memset", [](benchmark::State& st) {
        for (auto _ : st) {
            memset(z_pixels, 0x12, SCREEN_W * SCREEN_H * 2);
            benchmark::ClobberMemory();
        }
        setPixels(st, SCREEN_W * SCREEN_H);
    });
    for (int32_t h : {17, 23}) {
        std::string n = "rectangle 312x" + std::to_string(h);
        benchmark::RegisterBenchmark((n + "/ours").c_str(), [h](benchmark::State& st) {
            runOurs(st, [h] { z_draw_rectangle(5, 20, 316, 19 + h, 0x1234); });
            setPixels(st, 312 * h);
        });
        benchmark::RegisterBenchmark((n + "/sdl").c_str(), [h](benchmark::State& st) {
            for (auto _ : st) {
                SDL_Rect r{5, 20, 312, static_cast<Uint16>(h)};
                SDL_FillRect(z_screen, &r, 0x1234);
                benchmark::ClobberMemory();
            }
            setPixels(st, 312 * h);
        });
    }
}

// ---- text ----------------------------------------------------------------

constexpr const char* LINE = "Wrote /mnt/sd/game/Vectorblaster-1.ini!";  // 40 characters
int32_t textFont = -1;
std::vector<SDL_Surface*> glyphSurfaces(256, nullptr);
std::vector<const Sprite*> glyphSprites(256, nullptr);

void loadText() {
    Sheet* sheet = z_blit_makeSheet(gfx_ini_data, gfx_ini_w, gfx_ini_h);
    textFont = z_font_load(sheet, 0, 9, 505, 9, 1, Z_FONT_ALL);
    // The same glyphs as colour-keyed SDL surfaces: cut once more from the
    // sheet so the SDL side has its own copies.
    constexpr const char* chars =
        "AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz0123456789_-+=*/\\&$@!?'\"()[]{}.,~:;%^#<>|";
    int32_t x = 0;
    for (int32_t i = 0; i < 93; ++i) {
        int32_t w = 1;
        while (sheet->pixels[9 * sheet->width + x + w] != sheet->limit) ++w;
        Sprite* glyph = z_blit_makeSpriteZoom(sheet, x, 9, w, 8, 1);
        SDL_Surface* s = surfaceOf(glyph);
        SDL_SetColorKey(s, SDL_SRCCOLORKEY | SDL_RLEACCEL, sheet->transparent);
        glyphSurfaces[static_cast<unsigned char>(chars[i])] = s;
        glyphSprites[static_cast<unsigned char>(chars[i])] = glyph;
        x += w + 1;
    }
    z_blit_freeSheet(sheet);
}

int64_t linePixels() {
    int64_t n = 0;
    for (const char* c = LINE; *c; ++c) {
        if (glyphSprites[static_cast<unsigned char>(*c)]) n += area(glyphSprites[static_cast<unsigned char>(*c)]);
    }
    return n;
}

void registerText() {
    benchmark::RegisterBenchmark("text 40 characters/ours", [](benchmark::State& st) {
        runOurs(st, [] { z_font_text(Z_FONT_LEFT, 8, 100, textFont, 1, LINE); });
        setPixels(st, linePixels());
    });
    benchmark::RegisterBenchmark("text 40 characters/sdl", [](benchmark::State& st) {
        for (auto _ : st) {
            int32_t x = 8;
            for (const char* c = LINE; *c; ++c) {
                SDL_Surface* g = glyphSurfaces[static_cast<unsigned char>(*c)];
                if (*c == ' ' || g == nullptr) {
                    x += 4;
                    continue;
                }
                SDL_Rect at{static_cast<Sint16>(x), 100, 0, 0};
                SDL_BlitSurface(g, nullptr, z_screen, &at);
                x += g->w + 1;
            }
            benchmark::ClobberMemory();
        }
        setPixels(st, linePixels());
    });
}

// ---- fades and the tear-fix copy ------------------------------------------

uint32_t lateClock() {
    static uint32_t micros = 0;
    micros += 1000000;  // every frame is late: pacing never waits
    return micros;
}

void registerFades() {
    // A whole fade at 30 frames per second and speed 2 runs 9 frames; the
    // clock makes every frame late, so what is timed is the pixel work (plus
    // one event poll and one flip per frame).
    benchmark::RegisterBenchmark("fade from black, per frame/ours", [](benchmark::State& st) {
        for (auto _ : st) {
            z_fade_fromBlack(2);
            benchmark::ClobberMemory();
        }
        st.SetItemsProcessed(st.iterations() * 9 * SCREEN_W * SCREEN_H);
    });
    benchmark::RegisterBenchmark("fade from black, per frame/memcpy", [](benchmark::State& st) {
        std::vector<Pixel> copy(z_pixels, z_pixels + SCREEN_W * SCREEN_H);
        for (auto _ : st) {
            memcpy(z_pixels, copy.data(), SCREEN_W * SCREEN_H * 2);
            benchmark::ClobberMemory();
        }
        setPixels(st, SCREEN_W * SCREEN_H);
    });
    benchmark::RegisterBenchmark("cross-fade, per frame/ours", [](benchmark::State& st) {
        std::vector<Pixel> other(SCREEN_W * SCREEN_H, 0x4321);
        for (auto _ : st) {
            z_fade_screens(other.data(), 2);
            benchmark::ClobberMemory();
        }
        st.SetItemsProcessed(st.iterations() * 9 * SCREEN_W * SCREEN_H);
    });
    benchmark::RegisterBenchmark("cross-fade, per frame/memcpy", [](benchmark::State& st) {
        std::vector<Pixel> copy(z_pixels, z_pixels + SCREEN_W * SCREEN_H);
        for (auto _ : st) {
            memcpy(z_pixels, copy.data(), SCREEN_W * SCREEN_H * 2);
            benchmark::ClobberMemory();
        }
        setPixels(st, SCREEN_W * SCREEN_H);
    });
    benchmark::RegisterBenchmark("tear-fix rotated copy/ours", [](benchmark::State& st) {
        std::vector<Pixel> dst(SCREEN_W * SCREEN_H);
        for (auto _ : st) {
            z_screen_rotateCopy(dst.data(), z_pixels);
            benchmark::ClobberMemory();
        }
        setPixels(st, SCREEN_W * SCREEN_H);
    });
    benchmark::RegisterBenchmark("tear-fix rotated copy/memcpy", [](benchmark::State& st) {
        std::vector<Pixel> dst(SCREEN_W * SCREEN_H);
        for (auto _ : st) {
            memcpy(dst.data(), z_pixels, SCREEN_W * SCREEN_H * 2);
            benchmark::ClobberMemory();
        }
        setPixels(st, SCREEN_W * SCREEN_H);
    });
}

// ---- the table -----------------------------------------------------------

// Collects every run and prints the pairs side by side when all have run.
class PairTable : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            std::string name = run.benchmark_name();
            size_t slash = name.rfind('/');
            std::string pair = name.substr(0, slash);
            std::string side = name.substr(slash + 1);
            double seconds = run.GetAdjustedRealTime() / 1e9;  // per iteration, ns -> s
            auto items = run.counters.find("items_per_second");
            double mpix = items == run.counters.end() ? 0.0 : items->second.value / 1e6;
            Result& r = results_[pair];
            if (r.order == 0) r.order = ++count_;
            r.sides[side] = {seconds, mpix};
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::vector<std::pair<int, std::string>> order;
        for (auto& [pair, r] : results_) order.push_back({r.order, pair});
        std::sort(order.begin(), order.end());
        printf("\n%-42s %12s %12s %8s %12s %8s\n", "pair", "ours MPix/s", "SDL MPix/s", "ours/SDL", "floor MPix/s", "ours/floor");
        for (auto& [n, pair] : order) {
            Result& r = results_[pair];
            Side ours = r.sides["ours"];
            Side sdl = r.sides.count("sdl") ? r.sides["sdl"] : Side{};
            Side floor = r.sides.count("memcpy") ? r.sides["memcpy"] : (r.sides.count("memset") ? r.sides["memset"] : Side{});
            printf("%-42s %12.1f ", pair.c_str(), ours.mpix);
            if (sdl.seconds > 0) printf("%12.1f %8.2f ", sdl.mpix, sdl.mpix / ours.mpix);
            else printf("%12s %8s ", "-", "-");
            if (floor.seconds > 0) printf("%12.1f %8.2f", floor.mpix, floor.mpix / ours.mpix);
            else printf("%12s %8s", "-", "-");
            printf("\n");
        }
    }

private:
    struct Side {
        double seconds = 0;
        double mpix = 0;
    };
    struct Result {
        int order = 0;
        std::map<std::string, Side> sides;
    };
    std::map<std::string, Result> results_;
    int count_ = 0;
};

void setUp() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    zel_defaults();
    zel_set("window", "yes");
    zel_set("width", "320");
    zel_set("height", "240");
    zel_set("fps", "30");
    zel_set("quiet", "yes");
    z__sdl_set();
    z_time_setSource(lateClock);
    z__time_set();
    z__screen_set();
    z__blit_set();
    z__fps_set();
    z__input_set();
    z__font_set();
    addSubject("bar312x17", 312, 17);
    addSubject("bar312x23", 312, 23);
    addSubject("screen320x240", 320, 240);
    addSubject("large256x200", 256, 200);
    loadText();
}

}  // namespace

int main(int argc, char** argv) {
    setUp();
    registerBlits();
    registerBlends();
    registerFills();
    registerText();
    registerFades();
    benchmark::Initialize(&argc, argv);
    PairTable table;
    benchmark::RunSpecifiedBenchmarks(&table);
    benchmark::Shutdown();
    return 0;
}
