// Drawing primitives checked pixel for pixel: the fill and its remainder,
// solid, clamped and blended rectangles, frames, clipped lines in both
// directions and the rough circle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>
#include <vector>

#include "zel_pack_draw.h"
#include "zel_pack_fix.h"
#include "zel_pack_math.h"

namespace {

constexpr Pixel kBackground = 0x1234;
constexpr Pixel kInk = 0xABCD;

using Point = std::pair<int32_t, int32_t>;  // (x, y)
using Points = std::set<Point>;

class Draw : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        z__math_set();
        z__fix_set();
    }
    void SetUp() override { useTarget(320, 240); }

    void useTarget(int32_t w, int32_t h, Pixel fill = kBackground) {
        target.assign(w * h, fill);
        z_screen_setTarget(target.data(), w, h);
    }

    Pixel at(int32_t x, int32_t y) const { return target[y * z_width + x]; }

    // Every pixel that no longer holds the background.
    Points changed() const {
        Points points;
        for (int32_t y = 0; y < z_height; y++)
            for (int32_t x = 0; x < z_width; x++)
                if (at(x, y) != kBackground) points.insert({x, y});
        return points;
    }

    std::vector<Pixel> target;
};

Points box(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    Points points;
    for (int32_t y = y1; y <= y2; y++)
        for (int32_t x = x1; x <= x2; x++) points.insert({x, y});
    return points;
}

Points unite(std::initializer_list<Points> parts) {
    Points all;
    for (const Points& p : parts) all.insert(p.begin(), p.end());
    return all;
}

// ------------------------------------------------------------------ fill

TEST_F(Draw, FillPaintsFourPixelsAtATimeAndKeepsTheRemainder) {
    struct Case {
        int32_t w, h, painted;
    };
    constexpr Case kCases[] = {{320, 240, 320 * 240}, {5, 3, 12}, {3, 1, 0}, {4, 1, 4}, {7, 1, 4}};
    for (const Case& c : kCases) {
        useTarget(c.w, c.h);
        z_draw_fill(kInk);
        const auto inked = std::count(target.begin(), target.end(), kInk);
        EXPECT_EQ(inked, c.painted) << c.w << "x" << c.h;
        // What is painted is the leading part of the buffer.
        EXPECT_EQ(std::count(target.begin(), target.begin() + c.painted, kInk), c.painted);
    }
}

// ------------------------------------------------------------ rectangles

TEST_F(Draw, RectanglePaintsExactlyItsInclusiveCorners) {
    struct Case {
        int32_t x1, y1, x2, y2;
    };
    // odd and even first and last columns, single pixels, whole rows
    constexpr Case kCases[] = {{3, 0, 6, 0},   {4, 0, 4, 0},       {3, 0, 3, 0},
                               {4, 2, 5, 7},   {3, 5, 4, 9},       {0, 0, 319, 0},
                               {1, 1, 318, 3}, {0, 230, 319, 239}, {317, 100, 319, 101}};
    for (const Case& c : kCases) {
        useTarget(320, 240);
        z_draw_rectangle(c.x1, c.y1, c.x2, c.y2, kInk);
        EXPECT_EQ(changed(), box(c.x1, c.y1, c.x2, c.y2))
            << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
    }
}

TEST_F(Draw, RectangleWithoutRowsOrColumnsPaintsNothing) {
    z_draw_rectangle(10, 10, 20, 9, kInk);
    z_draw_rectangle(11, 10, 10, 12, kInk);
    z_draw_rectangle(12, 10, 10, 12, kInk);
    EXPECT_TRUE(changed().empty());
}

TEST_F(Draw, RectangleWorksOnAnOddWidthTarget) {
    useTarget(7, 3);
    z_draw_rectangle(1, 0, 6, 2, kInk);
    EXPECT_EQ(changed(), box(1, 0, 6, 2));
}

TEST_F(Draw, SafeRectangleClampsEveryCorner) {
    struct Case {
        int32_t x1, y1, x2, y2;
        Points expected;
    };
    const Case cases[] = {
        {-20, -5, -10, 5, box(0, 0, 0, 5)},  // wholly left: column 0
        {30, -9, 40, -1, box(30, 0, 40, 0)},  // wholly above: row 0
        {310, 230, 400, 300, box(310, 230, 319, 239)},
        {-1, -1, 320, 240, box(0, 0, 319, 239)},
        {5, 6, 7, 8, box(5, 6, 7, 8)},  // inside: as the plain one
    };
    for (const Case& c : cases) {
        useTarget(320, 240);
        z_draw_rectangleSafe(c.x1, c.y1, c.x2, c.y2, kInk);
        EXPECT_EQ(changed(), c.expected) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
    }
}

TEST_F(Draw, BlendRectanglesMixComponentByComponent) {
    enum Op { kAlpha, k25, k50, k75 };
    struct Case {
        Op op;
        Pixel under;
        int32_t r, g, b, alpha;
        Pixel expected;
    };
    constexpr Case kCases[] = {
        {k50, 0x0000, 255, 255, 255, 0, 0x7BEF},     {k75, 0x0000, 255, 255, 255, 0, 0xBDF7},
        {k25, 0x0000, 255, 255, 255, 0, 0x39E7},     {kAlpha, 0x0000, 255, 255, 255, 128, 0x7BEF},
        {kAlpha, 0xFFFF, 0, 0, 0, 1, 0xF7DE},  // the negative product floors
        {kAlpha, 0x1234, 200, 100, 50, 0, 0x1234},  // weight 0 keeps the pixel
        {kAlpha, 0x1234, 200, 100, 50, 256, 0xCB26},  // weight 256 is the colour
        {k50, 0xF800, 0, 0, 255, 0, 0x780F},  // red and blue halves meet
        {k25, 0xFFFF, 0, 0, 0, 0, 0xBDF7},           {k75, 0xFFFF, 0, 0, 0, 0, 0x39E7},
    };
    for (const Case& c : kCases) {
        useTarget(16, 8, c.under);
        switch (c.op) {
            case kAlpha:
                z_draw_rectangleAlpha(2, 1, 5, 3, c.r, c.g, c.b, c.alpha);
                break;
            case k25:
                z_draw_rectangle25(2, 1, 5, 3, c.r, c.g, c.b);
                break;
            case k50:
                z_draw_rectangle50(2, 1, 5, 3, c.r, c.g, c.b);
                break;
            case k75:
                z_draw_rectangle75(2, 1, 5, 3, c.r, c.g, c.b);
                break;
        }
        for (int32_t y = 0; y < 8; y++) {
            for (int32_t x = 0; x < 16; x++) {
                const bool in = x >= 2 && x <= 5 && y >= 1 && y <= 3;
                ASSERT_EQ(at(x, y), in ? c.expected : c.under)
                    << "op " << c.op << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(Draw, BorderRectangleBandsAreThicknessPlusOne) {
    z_draw_borderRectangle(10, 10, 20, 20, 0, kInk);
    EXPECT_EQ(changed(), unite({box(10, 10, 20, 10), box(10, 20, 20, 20), box(10, 10, 10, 20),
                                box(20, 10, 20, 20)}));

    useTarget(320, 240);
    z_draw_borderRectangle(10, 10, 20, 20, 1, kInk);
    EXPECT_EQ(changed(), unite({box(10, 10, 20, 11), box(10, 19, 20, 20), box(10, 10, 11, 20),
                                box(19, 10, 20, 20)}));
}

TEST_F(Draw, SafeBorderRectangleClampsEachBand) {
    z_draw_borderRectangleSafe(-5, -5, 400, 300, 0, kInk);
    EXPECT_EQ(changed(), unite({box(0, 0, 319, 0), box(0, 239, 319, 239), box(0, 0, 0, 239),
                                box(319, 0, 319, 239)}));

    useTarget(320, 240);
    z_draw_borderRectangleSafe(300, 5, 330, 9, 2, kInk);
    EXPECT_EQ(changed(), box(300, 5, 319, 9));
}

// ----------------------------------------------------------------- lines

TEST_F(Draw, LinesPaintTheirBresenhamPixels) {
    struct Case {
        int32_t x1, y1, x2, y2;
        Points expected;
    };
    Points row5, column7, diagonal, topRow;
    for (int32_t x = 0; x < 320; x++) row5.insert({x, 5});
    for (int32_t y = 0; y < 240; y++) column7.insert({7, y});
    for (int32_t i = 0; i <= 10; i++) diagonal.insert({i, i});
    for (int32_t x = 0; x <= 300; x++) topRow.insert({x, 0});
    const Case cases[] = {
        {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        // the direction of the walk decides the pixels
        {4, 1, 0, 0, {{4, 1}, {3, 1}, {2, 0}, {1, 0}, {0, 0}}},
        {0, 0, 4, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 1}}},
        // steep: the walk goes along y
        {10, 10, 12, 15, {{10, 10}, {10, 11}, {11, 12}, {11, 13}, {12, 14}, {12, 15}}},
        {100, 100, 100, 100, {{100, 100}}},
        {3, 9, 3, 6, box(3, 6, 3, 9)},
        {9, 3, 6, 3, box(6, 3, 9, 3)},
        // clipped
        {-10, 5, 400, 5, row5},
        {7, -50, 7, 900, column7},
        {-10, -10, 10, 10, diagonal},
        {10, 10, -10, -10, diagonal},
        {-10, -10, -1, 300, {}},
        {0, 300, 319, 241, {}},
        {330, -5, 400, 100, {}},
        // slope truncating to 0 while clipped at the top: horizontal there
        {0, -1, 300, 0, topRow},
        {300, 0, 0, -1, topRow},
    };
    for (const Case& c : cases) {
        useTarget(320, 240);
        z_draw_line(c.x1, c.y1, c.x2, c.y2, kInk);
        EXPECT_EQ(changed(), c.expected) << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
    }
}

// The documented line routine as a model that paints nothing: the
// clipper's steps, then a column, a row or Bresenham's walk, as the set of
// pixels they would paint on a w x h target. Any point it gives lies
// inside that target, as the routine's writes must.
Points modelLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t w, int32_t h) {
    const auto inTarget = [w, h](int32_t x, int32_t y) {
        return x >= 0 && x < w && y >= 0 && y < h;
    };
    const auto clampTo = [](int32_t v, int32_t top) { return std::min(std::max(v, 0), top); };
    int32_t x[2] = {x1, x2}, y[2] = {y1, y2};
    for (;;) {
        if (inTarget(x[0], y[0]) && inTarget(x[1], y[1])) break;
        if ((x[0] < 0 && x[1] < 0) || (x[0] >= w && x[1] >= w) || (y[0] < 0 && y[1] < 0) ||
            (y[0] >= h && y[1] >= h))
            return {};
        if (x[0] == x[1] || y[0] == y[1]) {
            for (int32_t i : {0, 1}) {
                x[i] = clampTo(x[i], w - 1);
                y[i] = clampTo(y[i], h - 1);
            }
            break;
        }
        const int32_t slope = ((y[0] - y[1]) * 65536) / ((x[0] - x[1]) * 256);
        if (x[0] < 0 || x[1] < 0) {
            const int32_t e = x[0] < x[1] ? 0 : 1;
            y[e] += (-x[e] * slope) >> 8;
            x[e] = 0;
        } else if (x[0] >= w || x[1] >= w) {
            const int32_t e = x[0] > x[1] ? 0 : 1;
            y[e] += ((w - 1 - x[e]) * slope) >> 8;
            x[e] = w - 1;
        } else {
            // Past the top or the bottom edge; a slope of 0 moves no column.
            const bool top = y[0] < 0 || y[1] < 0;
            const int32_t e = top ? (y[0] < y[1] ? 0 : 1) : (y[0] > y[1] ? 0 : 1);
            const int32_t edge = top ? 0 : h - 1;
            if (slope != 0) x[e] += (((edge - y[e]) * 65536) / slope) >> 8;
            y[e] = edge;
        }
    }
    Points points;
    const int32_t dx = std::abs(x[1] - x[0]), dy = std::abs(y[1] - y[0]);
    const int32_t longer = std::max(dx, dy), shorter = std::min(dx, dy);
    const int32_t stepX = x[1] > x[0] ? 1 : -1, stepY = y[1] > y[0] ? 1 : -1;
    int32_t err = longer >> 1, px = x[0], py = y[0];
    for (int32_t i = 0; i <= longer; i++) {
        EXPECT_TRUE(inTarget(px, py)) << px << "," << py;
        points.insert({px, py});
        err += shorter;
        const bool sideStep = err >= longer;
        if (sideStep) err -= longer;
        if (dx >= dy) {
            px += stepX;
            py += sideStep ? stepY : 0;
        } else {
            py += stepY;
            px += sideStep ? stepX : 0;
        }
    }
    return points;
}

// Random lines, most of them clipped, on a small target framed by guard
// rows: the whole buffer, guard rows included, must hold exactly the
// model's pixels, so a stray write shows wherever it lands (past either end
// of the target, or on a neighbouring row at the far edge); and an end
// inside the target is always painted.
TEST_F(Draw, ClippedLinesPaintExactlyTheirPixelsAndKeepTheirInsideEnd) {
    constexpr int32_t kW = 37, kH = 23;
    std::vector<Pixel> framed((kH + 2) * kW, kBackground);
    z_screen_setTarget(framed.data() + kW, kW, kH);
    std::srand(12345);
    auto coordinate = [](int32_t span) { return std::rand() % (span * 5) - span * 2; };
    for (int32_t n = 0; n < 5000; n++) {
        const int32_t x1 = coordinate(kW), y1 = coordinate(kH);
        const int32_t x2 = coordinate(kW), y2 = coordinate(kH);
        std::fill(framed.begin(), framed.end(), kBackground);
        z_draw_line(x1, y1, x2, y2, kInk);
        std::vector<Pixel> want((kH + 2) * kW, kBackground);
        for (const auto& [x, y] : modelLine(x1, y1, x2, y2, kW, kH)) want[(y + 1) * kW + x] = kInk;
        ASSERT_EQ(framed, want) << x1 << "," << y1 << " - " << x2 << "," << y2;
        for (const Point& end : {Point{x1, y1}, Point{x2, y2}}) {
            const auto [x, y] = end;
            if (x < 0 || x >= kW || y < 0 || y >= kH) continue;
            ASSERT_EQ(framed[(y + 1) * kW + x], kInk)
                << x1 << "," << y1 << " - " << x2 << "," << y2;
        }
    }
}

// ---------------------------------------------------------------- circle

TEST_F(Draw, RoughCircleOfRadiusZeroIsTheCentre) {
    z_draw_roughCircle(160, 120, 0, kInk);
    EXPECT_EQ(changed(), Points({{160, 120}}));
}

TEST_F(Draw, RoughCircleIsSymmetricAndPassesItsVertices) {
    z_draw_roughCircle(160, 120, 40, kInk);
    const Points points = changed();
    const int32_t x16 = (40 * z_fix8_Cos[16]) >> 8, y16 = (40 * z_fix8_Sin[16]) >> 8;
    const int32_t x32 = (40 * z_fix8_Cos[32]) >> 8;
    for (const Point& v : {Point{40, 0}, Point{x16, y16}, Point{x32, x32}})
        EXPECT_TRUE(points.count({160 + v.first, 120 + v.second})) << v.first << "," << v.second;
    for (const Point& p : points) {
        const int32_t dx = p.first - 160, dy = p.second - 120;
        EXPECT_TRUE(points.count({160 - dx, 120 + dy}));
        EXPECT_TRUE(points.count({160 + dx, 120 - dy}));
        EXPECT_TRUE(points.count({160 + dy, 120 + dx}));
    }
    // Nothing near the centre: it is an outline.
    for (const Point& p : box(140, 100, 180, 140)) EXPECT_FALSE(points.count(p));
}

TEST_F(Draw, RoughCircleIsClippedLikeItsLines) {
    z_draw_roughCircle(0, 0, 30, kInk);
    const Points points = changed();
    EXPECT_TRUE(points.count({30, 0}));
    EXPECT_TRUE(points.count({0, 30}));
    // Wholly around the target: every segment misses it.
    z_draw_roughCircle(319, 239, 500, kInk);
    EXPECT_EQ(changed(), points);
}

}  // namespace
