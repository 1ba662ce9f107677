// Sheets, sprites and their spans, sprite lists and frames, the screen grab
// and the blitters, checked pixel for pixel on small targets.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "zel_pack_blit.h"
#include "zel_pack_mem.h"

namespace {

// Checks sheets, sprites, sprite lists and blitters by comparing the pixels, spans and positions
// they produce with values written by hand or worked out separately in the test. Pictures are
// written as rows of letters: sheetFromText makes a sheet of them, spriteFromText cuts a sprite
// from that sheet, a draw from a FAMILY puts it on a target made by useTarget, and picture() or
// rowText reads the result back. The Blit fixture holds the sheets and the target's memory, while
// sprites belong to the registry that SetUp starts and TearDown stops. A target must be set before
// anything is drawn. The list and frame tests compare only sprite addresses and counters, so they
// run without the fixture.
constexpr Pixel kKey = 0xF81F;  // transparent in the text fixtures
constexpr Pixel kLimit = 0x07E0;  // font marker
constexpr Pixel kWhite = 0xFFFF;
constexpr Pixel kBlack = 0x0000;

// Text fixtures: 'K' is the key colour, any other letter an opaque colour
// of its own.
Pixel colourOf(char c) { return c == 'K' ? kKey : static_cast<Pixel>(0x0100 + c); }

// The first row sets the width, so there must be at least one row and no later row may be shorter.
// The caller has to free the sheet, either directly or by adding it to the fixture's sheets. The
// limit colour is not set here; a test that reads it sets it first.
Sheet* sheetFromText(const std::vector<std::string>& rows) {
    const int32_t w = static_cast<int32_t>(rows[0].size());
    const int32_t h = static_cast<int32_t>(rows.size());
    Pixel* pixels = static_cast<Pixel*>(z_mem_alloc(sizeof(Pixel) * w * h));
    for (int32_t j = 0; j < h; ++j)
        for (int32_t i = 0; i < w; ++i) pixels[j * w + i] = colourOf(rows[j][i]);
    Sheet* sheet = z__blit_wrapSheet(pixels, w, h);
    sheet->transparent = kKey;
    return sheet;
}

using Runs = std::vector<std::pair<int32_t, int32_t>>;

// Spans are half-open: in "KKAAKA" the run of two A's is {2, 4}, its end being the first column
// after it. The stored length is checked against the two ends on the way, so every test that reads
// spans covers that field as well.
Runs spansOf(const Sprite* sprite, int32_t row) {
    Runs runs;
    for (int32_t k = 0; k < sprite->spanCount[row]; ++k) {
        const Span* span = sprite->spans[row][k];
        EXPECT_EQ(span->length, span->end - span->start);
        runs.emplace_back(span->start, span->end);
    }
    return runs;
}

// Every test runs between the registry's start and stop hooks, so each
// sprite it makes is freed at the end.
class Blit : public ::testing::Test {
protected:
    void SetUp() override { z__blit_set(); }
    // The guards are checked first, while the last target is still in place; a failure there
    // leaves only the helper, so the clean-up below still runs. The target is reset because it
    // points into storage, which goes away with the fixture.
    void TearDown() override {
        expectGuardsIntact();
        z__blit_free();
        z_screen_resetTarget();
        for (Sheet* sheet : sheets) z_blit_freeSheet(sheet);
    }

    // The caller frees neither object: the sheet is kept in sheets until TearDown, and the sprite
    // belongs to the registry. With a zoom of 2, a 3 x 1 text gives a 6 x 2 sprite.
    Sprite* spriteFromText(const std::vector<std::string>& rows, int32_t zoom = 1) {
        Sheet* sheet = sheetFromText(rows);
        sheets.push_back(sheet);
        return z_blit_makeSpriteZoom(sheet, 0, 0, sheet->width, sheet->height, zoom);
    }

    // A W x H target filled with one colour, or with a pattern, between
    // guard bands that catch any write outside it.
    void useTarget(int32_t w, int32_t h, Pixel fill) {
        // assign() below rewrites the guard bands, so a stray write by the previous draw has to be
        // found before they are refilled.
        expectGuardsIntact();
        // The size is the picture plus a guard band on each side: a 5 x 3 target takes 64 + 15 +
        // 64 = 143 pixels, and its picture starts at index 64.
        storage.assign(w * h + 2 * kGuard, kGuardColour);
        std::fill(area(), area() + w * h, fill);
        z_screen_setTarget(area(), w, h);
    }
    void usePatternTarget(int32_t w, int32_t h) {
        useTarget(w, h, 0);
        // The unsigned product wraps, and the shift and the cast keep 16 of its middle bits: pixel
        // 0 is 0x0000 and pixel 1 is 0x6EF3. The values depend on the index alone, so two targets
        // of the same size start out equal and can be compared after different draws.
        for (int32_t i = 0; i < w * h; ++i) area()[i] = static_cast<Pixel>(i * 2654435761u >> 7);
    }
    Pixel* area() { return storage.data() + kGuard; }
    // Returns a copy without the guard bands, so a picture taken earlier stays valid when the
    // target is drawn on or replaced.
    std::vector<Pixel> picture() {
        return std::vector<Pixel>(area(), storage.data() + storage.size() - kGuard);
    }
    // Sees writes up to 64 pixels before or after the picture. A write past the right edge of any
    // row but the last lands in the next row instead, and shows only when the picture itself is
    // compared.
    void expectGuardsIntact() {
        // Tests that set no target leave storage empty, and the subtraction below would wrap
        // around.
        if (storage.empty()) return;
        const size_t last = storage.size() - kGuard;
        for (size_t i = 0; i < static_cast<size_t>(kGuard); ++i) {
            ASSERT_EQ(storage[i], kGuardColour) << "write before the target";
            ASSERT_EQ(storage[last + i], kGuardColour) << "write after the target";
        }
    }

    static constexpr int32_t kGuard = 64;
    static constexpr Pixel kGuardColour = 0xBEEF;
    std::vector<Pixel> storage;
    std::vector<Sheet*> sheets;
};

// ------------------------------------------------------------- sheets

TEST_F(Blit, SheetFromRunLengthDataTakesItsKeysFromTheLastTwoPixels) {
    // In the stream a 0 starts a run, followed by its count and its pixel; any other value is one
    // pixel. In the first case 0, 3, 0x2222 gives three pixels, which makes six with the three
    // single ones. Black therefore has to be written as a run, as 0, 2, 0 is in the second case.
    // The last pixel becomes the transparent colour and the one before it the limit.
    struct Case {
        std::vector<uint16_t> stream;
        int32_t width, height;
        std::vector<Pixel> pixels;
        Pixel transparent, limit;
    };
    const std::vector<Case> cases = {
        // artwork style: green marker then magenta key
        {{0x1111, 0, 3, 0x2222, kLimit, kKey},
         3,
         2,
         {0x1111, 0x2222, 0x2222, 0x2222, kLimit, kKey},
         kKey,
         kLimit},
        // splash style: two black pixels at the end make black the key
        {{0x1111, 0x2222, 0, 2, 0}, 2, 2, {0x1111, 0x2222, 0, 0}, kBlack, kBlack},
        // a run longer than the picture is cut at its size; what follows is
        // never read
        {{0, 9, 0x3333, 0xDEAD}, 2, 2, {0x3333, 0x3333, 0x3333, 0x3333}, 0x3333, 0x3333},
    };
    for (const Case& c : cases) {
        Sheet* sheet = z_blit_makeSheet(c.stream.data(), c.width, c.height);
        EXPECT_EQ(sheet->width, c.width);
        EXPECT_EQ(sheet->height, c.height);
        EXPECT_EQ(std::vector<Pixel>(sheet->pixels, sheet->pixels + c.width * c.height), c.pixels);
        EXPECT_EQ(sheet->transparent, c.transparent);
        EXPECT_EQ(sheet->limit, c.limit);
        Sprite* sprite = z_blit_makeSpriteZoom(sheet, 0, 0, c.width, c.height, 1);
        EXPECT_EQ(sprite->transparent, c.transparent);
        z_blit_freeSheet(sheet);
    }
}

// The limit is read from the last pixel but one, which a 1 x 1 sheet does not have, so it is
// expected to be 0.
TEST_F(Blit, OnePixelSheetHasNoPixelBeforeItsKey) {
    const uint16_t stream[] = {0x4444};
    Sheet* sheet = z_blit_makeSheet(stream, 1, 1);
    EXPECT_EQ(sheet->transparent, 0x4444);
    EXPECT_EQ(sheet->limit, 0);
    z_blit_freeSheet(sheet);
}

// The rectangle starts at column 1 of row 0. Both colours must come from the source: taken from
// the last two pixels, as z_blit_makeSheet does it, they would be those of F and G.
TEST_F(Blit, SubSheetCopiesItsRectangleAndKeepsTheSourceColours) {
    Sheet* source = sheetFromText({"ABCD", "EFGH", "IJKL"});
    source->limit = kLimit;
    Sheet* part = z_blit_makeSheet2(source, 1, 0, 2, 2);
    EXPECT_EQ(part->width, 2);
    EXPECT_EQ(part->height, 2);
    const std::vector<Pixel> expected = {colourOf('B'), colourOf('C'), colourOf('F'),
                                         colourOf('G')};
    EXPECT_EQ(std::vector<Pixel>(part->pixels, part->pixels + 4), expected);
    EXPECT_EQ(part->transparent, kKey);
    EXPECT_EQ(part->limit, kLimit);
    z_blit_freeSheet(part);
    z_blit_freeSheet(source);
}

// ------------------------------------------------------------- sprites

TEST_F(Blit, SpansAreTheMaximalOpaqueRunsOfEachRow) {
    const std::vector<std::pair<std::string, Runs>> cases = {
        {"KKAAKA", {{2, 4}, {5, 6}}},
        {"AKA", {{0, 1}, {2, 3}}},
        {"A", {{0, 1}}},
        {"K", {}},
        {"ABCD", {{0, 4}}},
        {"KKKK", {}},
        {"AAKK", {{0, 2}}},
        {"KABK", {{1, 3}}},
    };
    for (const auto& [row, runs] : cases) {
        Sprite* sprite = spriteFromText({row});
        EXPECT_EQ(spansOf(sprite, 0), runs) << row;
        EXPECT_EQ(sprite->spanCount[0], static_cast<int32_t>(runs.size())) << row;
    }
}

// Both rows must be checked, since the one text row becomes two sprite rows, each with its own
// spans. Span positions count zoomed pixels: B, in column 2 of the text, covers [4, 6).
TEST_F(Blit, ZoomRepeatsEachPixelInABlockAndSpansFollow) {
    Sprite* sprite = spriteFromText({"AKB"}, 2);
    ASSERT_EQ(sprite->width, 6);
    ASSERT_EQ(sprite->height, 2);
    const Pixel a = colourOf('A'), b = colourOf('B');
    const std::vector<Pixel> row = {a, a, kKey, kKey, b, b};
    for (int32_t j = 0; j < 2; ++j) {
        EXPECT_EQ(std::vector<Pixel>(sprite->pixels + j * 6, sprite->pixels + j * 6 + 6), row);
        EXPECT_EQ(spansOf(sprite, j), (Runs{{0, 2}, {4, 6}}));
    }
}

// Rows 1 and 2 from column 1 on are "KGH" and "JKL". Spans count from the sprite's own left edge,
// so G and H, columns 2 and 3 of the sheet, form the span [1, 3).
TEST_F(Blit, CutTakesTheRectangleFromTheSheet) {
    Sheet* sheet = sheetFromText({"ABCD", "EKGH", "IJKL"});
    sheets.push_back(sheet);
    Sprite* sprite = z_blit_makeSpriteZoom(sheet, 1, 1, 3, 2, 1);
    const std::vector<Pixel> expected = {kKey,          colourOf('G'), colourOf('H'),
                                         colourOf('J'), kKey,          colourOf('L')};
    EXPECT_EQ(std::vector<Pixel>(sprite->pixels, sprite->pixels + 6), expected);
    EXPECT_EQ(spansOf(sprite, 0), (Runs{{1, 3}}));
    EXPECT_EQ(spansOf(sprite, 1), (Runs{{0, 1}, {2, 3}}));
}

TEST_F(Blit, BlankSpriteIsOneWholeSpanPerRow) {
    Sprite* sprite = z_blit_makeBlankSprite(312, 3);
    for (int32_t j = 0; j < 3; ++j) EXPECT_EQ(spansOf(sprite, j), (Runs{{0, 312}}));
}

// The second sprite comes with a sheet of its own; the count of two shows that sheets are not
// registered.
TEST_F(Blit, RegistryHoldsEverySpriteInTheOrderMade) {
    Sprite* first = z_blit_makeBlankSprite(2, 2);
    Sprite* second = spriteFromText({"AK"});
    ASSERT_EQ(z__spriteList->items, 2);
    std::vector<Sprite*> held;
    while (z_list_iterate(z__spriteList))
        held.push_back(static_cast<Sprite*>(z__spriteList->current->content));
    EXPECT_EQ(held, (std::vector<Sprite*>{first, second}));
}

// ------------------------------------------------------ lists and frames

TEST(SpriteList, NextSpriteStepsAtTheListSpeedAndWraps) {
    struct Case {
        int32_t num, frames, direction, step;
        std::vector<int> shown;
    };
    const std::vector<Case> cases = {
        {4, 8, 1, 128, {0, 0, 1, 1, 2, 2, 3, 3, 0, 0}},
        {4, 3, 1, 341, {0, 1, 2, 3, 0, 1}},
        {4, 4, -1, 256, {0, 3, 2, 1, 0, 3}},
        {4, 8, -1, 128, {0, 3, 2, 2, 1, 1, 0, 0, 3}},
    };
    // Only the addresses of these sprites matter, and the difference from pool gives the index
    // shown. They live on the stack and are used again by the next case, so freeing a list must
    // leave its sprites alone.
    Sprite pool[4];
    for (const Case& c : cases) {
        SpriteList* list = z_blit_makeSpriteList(c.num, c.frames);
        EXPECT_EQ(list->step, c.step);
        EXPECT_EQ(list->end, c.num * 256);
        for (Sprite& sprite : pool) z_blit_addSprite(list, &sprite);
        EXPECT_EQ(list->position, 0);
        z_blit_changeDir(list, c.direction);
        std::vector<int> shown;
        for (size_t n = 0; n < c.shown.size(); ++n)
            shown.push_back(static_cast<int>(z_blit_nextSprite(list) - pool));
        EXPECT_EQ(shown, c.shown) << c.num << "/" << c.frames << " direction " << c.direction;
        z_blit_freeSpriteList(list);
    }
}

// Adding uses the same position that playing does, one slot or 256 at a time. The fourth addition
// brings it to 1024, the end, where it wraps to 0; the fifth then replaces slot 0 and leaves it at
// 256.
TEST(SpriteList, FifthAdditionOverwritesTheFirstSlot) {
    Sprite pool[5];
    SpriteList* list = z_blit_makeSpriteList(4, 4);
    for (Sprite& sprite : pool) z_blit_addSprite(list, &sprite);
    EXPECT_EQ(list->sprites[0], &pool[4]);
    EXPECT_EQ(list->sprites[1], &pool[1]);
    EXPECT_EQ(list->position, 256);
    z_blit_freeSpriteList(list);
}

TEST(SpriteFrames, FramesGrowInTheOrderAdded) {
    Sprite pool[3];
    SpriteFrames* frames = z_blit_makeSpriteFrames();
    EXPECT_EQ(frames->count, 0);
    EXPECT_EQ(frames->sprites, nullptr);
    for (Sprite& sprite : pool) z_blit_addSpriteFrame(frames, &sprite);
    ASSERT_EQ(frames->count, 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(frames->sprites[i], &pool[i]);
    z_blit_freeSpriteFrames(frames);
}

// Each target pixel holds its own index, so the expected values can be worked out: row 1, column 1
// of a target 4 wide is 1 * 4 + 1 = 5, and the row below starts at 9.
TEST_F(Blit, GetScreenCopiesARectangleOfTheTarget) {
    useTarget(4, 3, 0);
    for (int32_t i = 0; i < 12; ++i) area()[i] = static_cast<Pixel>(i);
    Pixel grabbed[4] = {};
    z_blit_getScreen(grabbed, 1, 1, 2, 2);
    EXPECT_EQ(std::vector<Pixel>(grabbed, grabbed + 4), (std::vector<Pixel>{5, 6, 9, 10}));
}

// ------------------------------------------------------------ blitters

using Draw = std::function<void(const Sprite*, int32_t, int32_t)>;
// The values index a Family, so their order must match the order of the lambdas in FAMILY; loops
// run from NCNT to CT. NCNT and CNT draw the sprite's whole rectangle, NCT and CT only its spans.
// CNT and CT cut at the target's edges, while NCNT and NCT are given sprites that fit inside.
enum Shape { NCNT, NCT, CNT, CT };
using Family = std::array<Draw, 4>;  // one operation in the four shapes

// Pastes the operation's name into the four function names and adds its extra arguments after the
// position. __VA_OPT__ drops the comma for operations without any, such as plain. The lambdas
// capture nothing, so the arguments must be constants, not local variables of a test.
#define FAMILY(op, ...)                                              \
    Family {                                                         \
        [](const Sprite* s, int32_t x, int32_t y) {                  \
            z_blit_NCNT_##op(s, x, y __VA_OPT__(, ) __VA_ARGS__);    \
        },                                                           \
            [](const Sprite* s, int32_t x, int32_t y) {              \
                z_blit_NCT_##op(s, x, y __VA_OPT__(, ) __VA_ARGS__); \
            },                                                       \
            [](const Sprite* s, int32_t x, int32_t y) {              \
                z_blit_CNT_##op(s, x, y __VA_OPT__(, ) __VA_ARGS__); \
            },                                                       \
            [](const Sprite* s, int32_t x, int32_t y) {              \
                z_blit_CT_##op(s, x, y __VA_OPT__(, ) __VA_ARGS__);  \
            },                                                       \
    }

// The table is built on the first call and then shared. An operation added here is covered by
// EveryShapeAgreesInsideTheTarget; its exact values need cases of their own in the blend test.
const std::vector<std::pair<const char*, Family>>& allOperations() {
    static const std::vector<std::pair<const char*, Family>> operations = {
        {"plain", FAMILY(plain)},
        {"rgb", FAMILY(rgb, 200, 100, 50)},
        {"inverse", FAMILY(inverse)},
        {"a", FAMILY(a, 77)},
        {"argb", FAMILY(argb, 150, 10, 220, 130)},
        {"a25rgb", FAMILY(a25rgb, 30, 140, 250)},
        {"a50rgb", FAMILY(a50rgb, 250, 9, 77)},
        {"a75rgb", FAMILY(a75rgb, 123, 45, 201)},
    };
    return operations;
}

// Channels are blended apart and rounded down, also when the change is negative. Alpha 1, black
// over white takes 31 to 30 and 63 to 62, which is 0xF7DE. For argb, the colour is scaled before
// it is cut to 5 or 6 bits: 15 * 200 / 256 = 11, and 11 >> 3 = 1 gives 0x0800, while cutting 15 to
// 1 first would give 0.
TEST_F(Blit, BlendsGiveTheirExactValuesInEveryShape) {
    struct Case {
        const char* name;
        Family family;
        Pixel target, sprite, expected;
    };
    const std::vector<Case> cases = {
        {"alpha 1, black over white floors", FAMILY(a, 1), kWhite, kBlack, 0xF7DE},
        {"alpha 128, black over white", FAMILY(a, 128), kWhite, kBlack, 0x7BEF},
        {"alpha 128, white over black", FAMILY(a, 128), kBlack, kWhite, 0x7BEF},
        {"alpha 256 is the sprite pixel", FAMILY(a, 256), 0xFEDC, 0x1234, 0x1234},
        {"alpha 0 leaves the target", FAMILY(a, 0), 0xFEDC, 0x1234, 0xFEDC},
        {"argb alpha 1, black over white", FAMILY(argb, 1, 0, 0, 0), kWhite, 0x1234, 0xF7DE},
        {"argb alpha 128, white over black", FAMILY(argb, 128, 255, 255, 255), kBlack, 0, 0x7BEF},
        {"argb uses the 8-bit component as given", FAMILY(argb, 200, 15, 0, 0), kBlack, 0, 0x0800},
        {"argb alpha 0", FAMILY(argb, 0, 255, 255, 255), 0x4321, 0, 0x4321},
        {"a25rgb white over black", FAMILY(a25rgb, 255, 255, 255), kBlack, 0, 0x39E7},
        {"a50rgb white over black", FAMILY(a50rgb, 255, 255, 255), kBlack, 0, 0x7BEF},
        {"a75rgb white over black", FAMILY(a75rgb, 255, 255, 255), kBlack, 0, 0xBDF7},
        {"a25rgb black over white", FAMILY(a25rgb, 0, 0, 0), kWhite, 0, 0xBDF7},
        {"a50rgb black over white", FAMILY(a50rgb, 0, 0, 0), kWhite, 0, 0x7BEF},
        {"a75rgb black over white", FAMILY(a75rgb, 0, 0, 0), kWhite, 0, 0x39E7},
        {"a on each channel", FAMILY(a, 128), 0x001F, 0xF800, 0x780F},
        {"argb keeps the channels apart", FAMILY(argb, 256, 255, 128, 0), kBlack, 0, 0xFC00},
        {"a25rgb keeps the channels apart", FAMILY(a25rgb, 255, 128, 0), kBlack, 0, 0x3900},
        {"a50rgb keeps the channels apart", FAMILY(a50rgb, 255, 128, 0), kBlack, 0, 0x7A00},
        {"a75rgb keeps the channels apart", FAMILY(a75rgb, 255, 128, 0), kBlack, 0, 0xBB00},
        {"rgb white", FAMILY(rgb, 255, 255, 255), kBlack, 0, 0xFFFF},
        {"rgb magenta", FAMILY(rgb, 255, 0, 255), kBlack, 0, 0xF81F},
        {"rgb drops the low bits", FAMILY(rgb, 7, 3, 7), kWhite, 0, 0x0000},
        {"plain", FAMILY(plain), kWhite, 0x1234, 0x1234},
        {"inverse", FAMILY(inverse), 0x1234, 0xAAAA, 0xEDCB},
    };
    for (const Case& c : cases) {
        Sheet* sheet = z__blit_wrapSheet(static_cast<Pixel*>(z_mem_alloc(sizeof(Pixel))), 1, 1);
        sheet->pixels[0] = c.sprite;
        sheet->transparent = static_cast<Pixel>(~c.sprite);  // the pixel is opaque
        Sprite* sprite = z_blit_makeSpriteZoom(sheet, 0, 0, 1, 1, 1);
        // Freeing the sheet before the draws makes the test depend on the sprite having its own
        // copy of the pixels.
        z_blit_freeSheet(sheet);
        for (int shape = NCNT; shape <= CT; ++shape) {
            // Blends read the target, so each shape needs it filled afresh; otherwise it would
            // blend over the result of the shape before.
            useTarget(1, 1, c.target);
            c.family[shape](sprite, 0, 0);
            EXPECT_EQ(picture()[0], c.expected) << c.name << ", shape " << shape;
        }
    }
}

// The 3 x 2 sprite at (1, 1) lies wholly inside the 5 x 4 target, as the unclipped shapes need.
// The check after the first draw is there because a draw that does nothing would also leave the
// target as it was.
TEST_F(Blit, InverseTwiceRestoresTheTarget) {
    Sprite* sprite = spriteFromText({"AKA", "KAK"});
    for (int shape = NCNT; shape <= CT; ++shape) {
        usePatternTarget(5, 4);
        const std::vector<Pixel> before = picture();
        const Family family = FAMILY(inverse);
        family[shape](sprite, 1, 1);
        EXPECT_NE(picture(), before);
        family[shape](sprite, 1, 1);
        EXPECT_EQ(picture(), before) << "shape " << shape;
    }
}

// Inside the target the clipped shapes must match the unclipped ones, and
// the span shapes must match the rectangle shapes on opaque pixels while
// leaving the transparent ones alone.
TEST_F(Blit, EveryShapeAgreesInsideTheTarget) {
    Sprite* sprite = spriteFromText({"AKBCK", "KKKKK", "DEFGH", "KIKJK"});
    const int32_t x = 2, y = 1;
    for (const auto& [name, family] : allOperations()) {
        std::array<std::vector<Pixel>, 4> drawn;
        for (int shape = NCNT; shape <= CT; ++shape) {
            usePatternTarget(9, 6);
            family[shape](sprite, x, y);
            drawn[shape] = picture();
        }
        // The pattern is the same each time, so this is the background that every draw above
        // started from.
        usePatternTarget(9, 6);
        const std::vector<Pixel> background = picture();
        EXPECT_NE(drawn[NCNT], background) << name;
        EXPECT_EQ(drawn[CNT], drawn[NCNT]) << name;
        EXPECT_EQ(drawn[CT], drawn[NCT]) << name;
        // The expected span picture is the rectangle picture with the background put back under
        // each key pixel. The sprite's column 1 in row 0, a K, lies at (1 + 0) * 9 + 2 + 1 = 12 in
        // the target.
        std::vector<Pixel> masked = drawn[NCNT];
        for (int32_t j = 0; j < sprite->height; ++j)
            for (int32_t i = 0; i < sprite->width; ++i)
                if (sprite->pixels[j * sprite->width + i] == kKey)
                    masked[(y + j) * 9 + x + i] = background[(y + j) * 9 + x + i];
        EXPECT_EQ(drawn[NCT], masked) << name;
    }
}

// The last row matters too: F at index 8 shows that an empty row still moves both the sprite and
// the target on by one row.
TEST_F(Blit, NctLeavesARowWithoutSpansUntouched) {
    Sprite* sprite = spriteFromText({"ABC", "KKK", "DEF"});
    usePatternTarget(3, 3);
    const std::vector<Pixel> before = picture();
    z_blit_NCT_plain(sprite, 0, 0);
    const std::vector<Pixel> after = picture();
    EXPECT_EQ(std::vector<Pixel>(after.begin() + 3, after.begin() + 6),
              std::vector<Pixel>(before.begin() + 3, before.begin() + 6));
    EXPECT_EQ(after[0], colourOf('A'));
    EXPECT_EQ(after[8], colourOf('F'));
}

// A target row as text: '.' for the untouched background, otherwise the
// letter whose colour landed there.
std::string rowText(const std::vector<Pixel>& target, int32_t w, int32_t row) {
    std::string text;
    for (int32_t i = 0; i < w; ++i) {
        const Pixel p = target[row * w + i];
        text += p == 0 ? '.' : static_cast<char>(p - 0x0100);
    }
    return text;
}

// A sprite 3 wide at x = -3 ends just before column 0 and draws nothing; at -2 its last column
// shows. In "KABCDKKEF" at -3, the first visible column is 3, so the span [1, 5) is cut to [3, 5)
// and gives "CD", and [7, 9) lands at column 4.
TEST_F(Blit, ClippedBlitsCutAtEveryEdge) {
    struct Case {
        const char* name;
        std::vector<std::string> sprite;
        int32_t targetWidth, targetHeight, x, y;
        Shape shape;
        std::vector<std::string> expected;  // the target afterwards
    };
    const std::vector<std::string> small = {"ABC", "DEF"};
    const std::vector<std::string> untouched = {"....", "...."};
    const std::vector<Case> cases = {
        {"wholly left", small, 4, 2, -3, 0, CT, untouched},
        {"wholly right", small, 4, 2, 4, 0, CT, untouched},
        {"wholly above", small, 4, 2, 0, -2, CT, untouched},
        {"wholly below", small, 4, 2, 0, 2, CT, untouched},
        {"wholly left", small, 4, 2, -3, 0, CNT, untouched},
        {"wholly right", small, 4, 2, 4, 0, CNT, untouched},
        {"wholly above", small, 4, 2, 0, -2, CNT, untouched},
        {"wholly below", small, 4, 2, 0, 2, CNT, untouched},
        {"last column touches the left edge", small, 4, 2, -2, 0, CT, {"C...", "F..."}},
        {"first column touches the right edge", small, 4, 2, 3, 0, CT, {"...A", "...D"}},
        {"last row touches the top", small, 4, 2, 0, -1, CT, {"DEF.", "...."}},
        {"first row touches the bottom", small, 4, 2, 1, 1, CT, {"....", ".ABC"}},
        {"last column touches the left edge", small, 4, 2, -2, 0, CNT, {"C...", "F..."}},
        {"first column touches the right edge", small, 4, 2, 3, 0, CNT, {"...A", "...D"}},
        {"last row touches the top", small, 4, 2, 0, -1, CNT, {"DEF.", "...."}},
        {"first row touches the bottom", small, 4, 2, 1, 1, CNT, {"....", ".ABC"}},
        {"left cut inside the first span", {"KABCDKKEF"}, 8, 1, -3, 0, CT, {"CD..EF.."}},
        {"span [10, 20) past the right edge",
         {"KKKKKKKKKKABCDEFGHIJKKLM"},
         16,
         1,
         0,
         0,
         CT,
         {"..........ABCDEF"}},
        {"one span across both edges", {"KABCDEFGHIJK"}, 8, 1, -2, 0, CT, {"BCDEFGHI"}},
        {"spans before the left edge are skipped", {"AKBKCDE"}, 4, 1, -4, 0, CT, {"CDE."}},
        {"10 wide at W - 4", {"ABCDEFGHIJ"}, 8, 1, 4, 0, CNT, {"....ABCD"}},
        {"10 wide at -4", {"ABCDEFGHIJ"}, 8, 1, -4, 0, CNT, {"EFGHIJ.."}},
        {"wider than the target both ways", {"ABCDEFGHIJ"}, 4, 1, -3, 0, CNT, {"DEFG"}},
    };
    for (const Case& c : cases) {
        Sprite* sprite = spriteFromText(c.sprite);
        useTarget(c.targetWidth, c.targetHeight, 0);
        const Family family = FAMILY(plain);
        family[c.shape](sprite, c.x, c.y);
        for (int32_t row = 0; row < c.targetHeight; ++row)
            EXPECT_EQ(rowText(picture(), c.targetWidth, row), c.expected[row])
                << c.name << ", " << (c.shape == CT ? "CT" : "CNT") << " row " << row;
    }
}

// The clipped shapes at every position around a small target against a
// pixel-by-pixel reference that tests each pixel on its own.
TEST_F(Blit, ClippedShapesMatchAPerPixelReferenceAtEveryPosition) {
    Sprite* sprite = spriteFromText({"KABKCK", "DKKKKE", "KKKKKK", "FGHIJL"});
    const int32_t w = sprite->width, h = sprite->height, tw = 5, th = 3;
    for (const Shape shape : {CNT, CT}) {
        const Family family = FAMILY(plain);
        // The ranges go one step past the positions where the sprite last touches the target: x
        // from -7 to 6 and y from -5 to 4, 140 positions for each shape. Every cut at an edge or a
        // corner is met, as well as the positions with nothing to draw.
        for (int32_t y = -h - 1; y <= th + 1; ++y)
            for (int32_t x = -w - 1; x <= tw + 1; ++x) {
                useTarget(tw, th, 0);
                family[shape](sprite, x, y);
                std::vector<Pixel> expected(tw * th, 0);
                for (int32_t j = 0; j < h; ++j)
                    for (int32_t i = 0; i < w; ++i) {
                        const Pixel s = sprite->pixels[j * w + i];
                        const bool inside = x + i >= 0 && x + i < tw && y + j >= 0 && y + j < th;
                        // CNT copies key pixels like any others, so the reference leaves them out
                        // for CT alone.
                        if (inside && (shape == CNT || s != kKey))
                            expected[(y + j) * tw + x + i] = s;
                    }
                ASSERT_EQ(picture(), expected)
                    << (shape == CT ? "CT" : "CNT") << " at " << x << "," << y;
                // picture() does not include the guard bands, so a write outside the target would
                // pass the comparison above.
                expectGuardsIntact();
            }
    }
}

}  // namespace
