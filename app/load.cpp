// The tool's first and last states. `load` plays the splash (fade in,
// two cross-fades, a shake that fades out: 101 frames) and, between its
// first and second phase, builds every asset the screens use: the six
// controls, the nine fonts, the five sprites and the console; then comes
// the task menu, or the no-buttons screen when no button can be pressed, or
// the no-card screen when there is no card to work on.
// `unload` fades the screen out and releases the controls and the console.
// Owns the three splash sprites and the shake table; the sprites
// themselves belong to the sprite registry like every sprite. A quit
// request ends the splash at the next frame, and then load asks for no
// successor, so the program ends (the assets are made all the same).
#include "load.h"

#include <cstdlib>

#include "assets.h"
#include "card.h"
#include "gfx/ini.h"
#include "gfx/loading.h"
#include "gui.h"
#include "states.h"
#include "zel.h"

namespace {

// The three splash pictures: LOADING, the bare badge, the credit.
Sprite* sp1 = nullptr;
Sprite* sp2 = nullptr;
Sprite* sp3 = nullptr;
// The shake offsets of the splash's last phase, -1 and +1 pixel.
const int32_t steps[2] = {-1, 1};

constexpr int32_t kAlphaStep = 16;
constexpr int32_t kFullAlpha = 256;

// One font cut from the interface sheet; a tint of -1 keeps the white glyphs.
struct FontSpec {
    int32_t x, y, width, height;
    int32_t mode;
    int32_t red, green, blue;
};

constexpr int32_t kFull = Z_FONT_ALL;
constexpr int32_t kCaps = Z_FONT_ALL | Z_FONT_ONECASE;
constexpr FontSpec kFonts[FONT_COUNT] = {
    {0, 9, 505, 9, kFull, -1, -1, -1},   {0, 9, 505, 9, kFull, 180, 180, 180},
    {0, 9, 505, 9, kFull, 55, 99, 255},  {0, 9, 505, 9, kFull, 255, 100, 60},
    {0, 9, 505, 9, kFull, 255, 60, 60},  {0, 9, 505, 9, kFull, 0, 182, 10},
    {0, 0, 418, 9, kCaps, -1, -1, -1},   {0, 0, 418, 9, kCaps, 180, 180, 180},
    {0, 0, 418, 9, kCaps, 255, 100, 60},
};

// The bars and the two one-pixel gradient slices on the interface sheet.
constexpr int32_t kBarTop = 19;
constexpr int32_t kBarWidth = 312;
constexpr int32_t kSafetyBarHeight = 17;
constexpr int32_t kHeaderBarX = 313;
constexpr int32_t kHeaderBarHeight = 23;
constexpr int32_t kItemSliceX = 626;
constexpr int32_t kHighlightSliceX = 628;

// Where sp1 sits centred on the screen; every splash picture is drawn there.
int32_t splashX = 0;
int32_t splashY = 0;

void beginFrame() {
    z_fps_start();
    z_draw_fill(0);
}

// The splash goes on until a quit request.
int32_t playing() { return !z_input_quitRequested(); }

void fadeInFirstPicture() {
    for (int32_t alpha = 0; alpha <= kFullAlpha && playing(); alpha += kAlphaStep) {
        beginFrame();
        z_blit_NCT_a(sp1, splashX, splashY, alpha);
        z_fps_end();
    }
}

// `to` appears over `from`, which stays at full strength.
void crossFade(const Sprite* from, const Sprite* to) {
    for (int32_t alpha = 0; alpha < kFullAlpha && playing(); alpha += kAlphaStep) {
        beginFrame();
        z_blit_NCT_plain(from, splashX, splashY);
        z_blit_NCT_a(to, splashX, splashY, alpha);
        z_fps_end();
    }
}

// Ten still frames, ten shaking ones, then the shake goes on while the
// credit fades to black by 8 per frame.
void shakeAndFadeOut() {
    constexpr int32_t kShakeFrom = 10;
    constexpr int32_t kFadeFrom = 20;
    constexpr int32_t kFadeStep = 8;
    int32_t alpha = kFullAlpha;
    for (int32_t k = 0; alpha > 0 && playing(); k++) {
        int32_t dx = 0;
        int32_t dy = 0;
        if (k >= kShakeFrom) {
            dx = steps[rand() % 2];
            dy = steps[rand() % 2];
        }
        beginFrame();
        z_blit_NCT_a(sp3, splashX + dx, splashY + dy, alpha);
        z_fps_end();
        if (k >= kFadeFrom) alpha -= kFadeStep;
    }
}

void cutSplash() {
    Sheet* sheet = z_blit_makeSheet(gfx_loading_data, gfx_loading_w, gfx_loading_h);
    const int32_t third = sheet->height / 3;
    sp1 = z_blit_makeSpriteZoom(sheet, 0, 0, sheet->width, third, 1);
    sp2 = z_blit_makeSpriteZoom(sheet, 0, third, sheet->width, third, 1);
    sp3 = z_blit_makeSpriteZoom(sheet, 0, 2 * third, sheet->width, third, 1);
    splashX = (z_width - sp1->width) / 2;
    splashY = (z_height - sp1->height) / 2;
    fadeInFirstPicture();
    z_blit_freeSheet(sheet);
}

void makeControls() {
    for (int32_t i = 0; i < CONTROL_COUNT; i++) controls[i] = z_input_set(CONTROL_BINDINGS[i]);
}

void loadFonts(const Sheet* sheet) {
    for (int32_t i = 0; i < FONT_COUNT; i++) {
        const FontSpec& f = kFonts[i];
        fonts[i] = f.red < 0 ? z_font_load(sheet, f.x, f.y, f.width, f.height, 1, f.mode)
                             : z_font_loadRGB(sheet, f.x, f.y, f.width, f.height, 1, f.mode, f.red,
                                              f.green, f.blue);
    }
}

// Fills a blank sprite with copies of a one-pixel-wide slice, from its last
// column down to its first, drawing into the sprite's own pixels.
void tile(Sprite* target, const Sprite* slice) {
    z_screen_setTarget(target->pixels, target->width, target->height);
    for (int32_t x = target->width - 1; x >= 0; x--) z_blit_NCNT_plain(slice, x, 0);
}

// The safety bar of the switch OFF: the green bar with its red and green
// swapped, a red bar of the same light and shade. It is drawn opaque, so
// its transparency runs (made from the green bar's colours) are never read.
void makeRed(Sprite* bar) {
    for (int32_t i = 0; i < bar->width * bar->height; i++) {
        const Pixel p = bar->pixels[i];
        const Pixel red = static_cast<Pixel>(p >> 11);  // 5 bits
        const Pixel green = static_cast<Pixel>((p >> 6) & 0x1F);  // the top 5 of 6 bits
        bar->pixels[i] = static_cast<Pixel>((green << 11) | (red << 6) | (p & 0x1F));
    }
}

void makeSprites(const Sheet* sheet) {
    sprites[SPRITE_SAFETY_BAR] =
        z_blit_makeSpriteZoom(sheet, 0, kBarTop, kBarWidth, kSafetyBarHeight, 1);
    sprites[SPRITE_SAFETY_OFF] =
        z_blit_makeSpriteZoom(sheet, 0, kBarTop, kBarWidth, kSafetyBarHeight, 1);
    makeRed(sprites[SPRITE_SAFETY_OFF]);
    sprites[SPRITE_BAR] =
        z_blit_makeSpriteZoom(sheet, kHeaderBarX, kBarTop, kBarWidth, kHeaderBarHeight, 1);
    const Sprite* itemSlice =
        z_blit_makeSpriteZoom(sheet, kItemSliceX, kBarTop, 1, kSafetyBarHeight, 1);
    const Sprite* highlightSlice =
        z_blit_makeSpriteZoom(sheet, kHighlightSliceX, kBarTop, 1, kSafetyBarHeight, 1);
    sprites[SPRITE_ITEM] = z_blit_makeBlankSprite(kBarWidth, kSafetyBarHeight);
    sprites[SPRITE_HIGHLIGHT] = z_blit_makeBlankSprite(kBarWidth, kSafetyBarHeight);
    tile(sprites[SPRITE_HIGHLIGHT], highlightSlice);
    tile(sprites[SPRITE_ITEM], itemSlice);
    z_screen_resetTarget();
}

void buildAssets() {
    makeControls();
    Sheet* sheet = z_blit_makeSheet(gfx_ini_data, gfx_ini_w, gfx_ini_h);
    loadFonts(sheet);
    makeSprites(sheet);
    z_blit_freeSheet(sheet);
    gui_makeConsole();
}

}  // namespace

void load() {
    cutSplash();
    buildAssets();
    crossFade(sp1, sp2);
    crossFade(sp2, sp3);
    shakeAndFadeOut();
    if (playing()) z_state_go(!z_input_hasButtons() ? noButtons : card_notFound() ? noCard : front);
}

const Sprite* load_splashPicture(int32_t index) {
    const Sprite* const pictures[] = {sp1, sp2, sp3};
    return index >= 0 && index < 3 ? pictures[index] : nullptr;
}

void unload() {
    z_fade_toBlack(2);
    for (Input*& control : controls) {
        z_input_free(control);
        control = nullptr;
    }
    gui_freeConsole();
    z_state_go(nullptr);
}
