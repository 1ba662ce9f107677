// Sheets from image files: small BMP files written with SDL in a temporary
// folder are loaded back and checked pixel for pixel.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/scratch_dir.h"
#include "zel_pack_blit_file.h"

namespace {

struct Rgb {
    Uint8 r, g, b;
};

// Each colour has low bits that RGB565 must drop; the strip ends in the
// font marker green and the magenta key.
const std::vector<Rgb> kColours = {{255, 7, 12}, {3, 130, 250}, {64, 65, 66},
                                   {0, 0, 0},    {0, 255, 0},   {255, 0, 255}};
constexpr int32_t kWidth = 3, kHeight = 2;

Pixel expectedPixel(const Rgb& c) {
    return static_cast<Pixel>(((c.r >> 3) << 11) | ((c.g >> 2) << 5) | (c.b >> 3));
}

class SheetFile : public ScratchDirTest {
protected:
    SheetFile() : ScratchDirTest("kestrom_blit") {}

    // Writes the colour strip as a BMP of the given depth: 8 bits stores a
    // palette, any other depth is stored as 24-bit colour by SDL.
    std::string writeBmp(int depth) {
        SDL_Surface* surface =
            SDL_CreateRGBSurface(SDL_SWSURFACE, kWidth, kHeight, depth, 0, 0, 0, 0);
        if (depth == 8) {
            std::vector<SDL_Color> palette;
            for (const Rgb& c : kColours) palette.push_back({c.r, c.g, c.b, 0});
            SDL_SetColors(surface, palette.data(), 0, static_cast<int>(palette.size()));
        }
        for (int32_t i = 0; i < kWidth * kHeight; ++i) {
            SDL_Rect at = {static_cast<Sint16>(i % kWidth), static_cast<Sint16>(i / kWidth), 1, 1};
            const Rgb& c = kColours[i];
            SDL_FillRect(surface, &at, SDL_MapRGB(surface->format, c.r, c.g, c.b));
        }
        const std::string path = dir + "/strip" + std::to_string(depth) + ".bmp";
        EXPECT_EQ(SDL_SaveBMP(surface, path.c_str()), 0);
        SDL_FreeSurface(surface);
        return path;
    }

    // SDL saves only 8- and 24-bit files, so 16- and 32-bit pixels are
    // written by hand: an uncompressed bottom-up BMP whose rows are given
    // top first, each pixel bytesPerPixel little-endian bytes.
    std::string writeRawBmp(int bytesPerPixel, const std::vector<uint32_t>& values) {
        const uint32_t rowBytes = (kWidth * bytesPerPixel + 3) & ~3u;
        std::vector<uint8_t> file;
        auto put = [&](uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i) file.push_back(static_cast<uint8_t>(value >> (8 * i)));
        };
        file.push_back('B');
        file.push_back('M');
        put(54 + rowBytes * kHeight, 4);
        put(0, 4);
        put(54, 4);
        put(40, 4);
        put(kWidth, 4);
        put(kHeight, 4);
        put(1, 2);
        put(bytesPerPixel * 8, 2);
        for (int i = 0; i < 6; ++i) put(0, 4);
        for (int32_t y = kHeight - 1; y >= 0; --y) {
            for (int32_t x = 0; x < kWidth; ++x) put(values[y * kWidth + x], bytesPerPixel);
            for (uint32_t pad = kWidth * bytesPerPixel; pad < rowBytes; ++pad) file.push_back(0);
        }
        const std::string path = dir + "/raw" + std::to_string(bytesPerPixel) + ".bmp";
        FILE* out = std::fopen(path.c_str(), "wb");
        std::fwrite(file.data(), 1, file.size(), out);
        std::fclose(out);
        return path;
    }
};

TEST_F(SheetFile, LoadsPixelsAndTakesTheKeysFromTheLastTwo) {
    for (const int depth : {8, 24, 32}) {
        Sheet* sheet = z_blit_makeSheetFromFile(writeBmp(depth).c_str());
        ASSERT_NE(sheet, nullptr) << depth;
        EXPECT_EQ(sheet->width, kWidth);
        EXPECT_EQ(sheet->height, kHeight);
        for (int32_t i = 0; i < kWidth * kHeight; ++i)
            EXPECT_EQ(sheet->pixels[i], expectedPixel(kColours[i]))
                << "depth " << depth << " pixel " << i;
        EXPECT_EQ(sheet->transparent, 0xF81F) << depth;
        EXPECT_EQ(sheet->limit, 0x07E0) << depth;
        z_blit_freeSheet(sheet);
    }
}

TEST_F(SheetFile, ReadsTwoAndFourBytePixels) {
    // 32-bit pixels are 0x00RRGGBB.
    std::vector<uint32_t> wide;
    for (const Rgb& c : kColours) wide.push_back(uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b);
    // 16-bit pixels are 5-5-5; green stays below 16 so the 6-bit result is
    // its double whether or not the loader replicates low bits.
    const std::vector<Rgb> fields = {{31, 1, 0}, {0, 15, 31}, {16, 8, 4},
                                     {0, 0, 0},  {1, 2, 3},   {31, 0, 31}};
    std::vector<uint32_t> narrow;
    std::vector<Pixel> narrowExpected;
    for (const Rgb& c : fields) {
        narrow.push_back(uint32_t(c.r) << 10 | uint32_t(c.g) << 5 | c.b);
        narrowExpected.push_back(static_cast<Pixel>(c.r << 11 | (c.g * 2) << 5 | c.b));
    }
    std::vector<Pixel> wideExpected;
    for (const Rgb& c : kColours) wideExpected.push_back(expectedPixel(c));
    const struct {
        int bytesPerPixel;
        const std::vector<uint32_t>& values;
        const std::vector<Pixel>& expected;
    } cases[] = {{2, narrow, narrowExpected}, {4, wide, wideExpected}};
    for (const auto& c : cases) {
        Sheet* sheet = z_blit_makeSheetFromFile(writeRawBmp(c.bytesPerPixel, c.values).c_str());
        ASSERT_NE(sheet, nullptr) << c.bytesPerPixel;
        EXPECT_EQ(std::vector<Pixel>(sheet->pixels, sheet->pixels + kWidth * kHeight), c.expected)
            << c.bytesPerPixel << " bytes per pixel";
        EXPECT_EQ(sheet->transparent, c.expected.back());
        z_blit_freeSheet(sheet);
    }
}

TEST_F(SheetFile, MissingFileGivesNullAndNamesTheFile) {
    const std::string path = dir + "/absent.png";
    testing::internal::CaptureStderr();
    EXPECT_EQ(z_blit_makeSheetFromFile(path.c_str()), nullptr);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(path), std::string::npos) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
}

}  // namespace
