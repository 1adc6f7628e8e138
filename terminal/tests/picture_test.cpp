// The picture's fit, its reduction by averaging and the nearest 256-colour
// entry, against hand-worked values and a plain search.
#include "terminal/picture.h"

#include <gtest/gtest.h>

#include <vector>

namespace terminal {
namespace {

struct FitCase {
    int cols, rows;
    Layout expected;
};

TEST(FitPicture, LargestCentredPictureOfTheScreensProportions) {
    // width / (2 * height) stays 320 / 200 = 1.6, rounded to whole cells.
    const FitCase cases[] = {
        {320, 100, {0, 0, 320, 100}},  // pixel for pixel
        {400, 120, {40, 10, 320, 100}},  // never enlarged, centred
        {80, 24, {1, 0, 77, 24}},        // 24 rows: 48 pixel rows, 76.8 columns
        {40, 12, {1, 0, 38, 12}},        // the smallest accepted: 38.4 columns
        {200, 100, {0, 18, 200, 63}},    // 200 columns: 125 pixel rows, 62.5 cells
        {320, 99, {1, 0, 317, 99}},      // 198 pixel rows: 316.8 columns
    };
    for (const auto& c : cases) {
        const Layout l = fit_picture(c.cols, c.rows);
        EXPECT_EQ(l.left, c.expected.left) << c.cols << " x " << c.rows;
        EXPECT_EQ(l.top, c.expected.top) << c.cols << " x " << c.rows;
        EXPECT_EQ(l.width, c.expected.width) << c.cols << " x " << c.rows;
        EXPECT_EQ(l.height, c.expected.height) << c.cols << " x " << c.rows;
    }
}

class ReducePicture : public ::testing::Test {
protected:
    std::vector<std::uint8_t> screen = std::vector<std::uint8_t>(64000, 0);
    std::uint32_t colours[256] = {};
};

TEST_F(ReducePicture, FullSizeIsThePixelsOwnColours) {
    for (int i = 0; i < 256; ++i) colours[i] = static_cast<std::uint32_t>(i * 0x010203 & 0xFFFFFF);
    for (int p = 0; p < 64000; ++p) screen[p] = static_cast<std::uint8_t>(p * 7 + p / 320);
    std::vector<std::uint32_t> out(64000);
    reduce_picture(screen.data(), colours, 320, 200, out.data());
    for (int p = 0; p < 64000; ++p) ASSERT_EQ(out[p], colours[screen[p]]) << "pixel " << p;
}

TEST_F(ReducePicture, HalfSizeAveragesEachTwoByTwoBox) {
    // Two of every 2 x 2 box are (255, 10, 3), two black: (127.5, 5, 1.5)
    // rounds to (128, 5, 2).
    colours[1] = 0xFF0A03;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) screen[y * 320 + x] = static_cast<std::uint8_t>((x + y) & 1);
    std::vector<std::uint32_t> out(160 * 100);
    reduce_picture(screen.data(), colours, 160, 100, out.data());
    for (std::uint32_t c : out) ASSERT_EQ(c, 0x800502u);
}

TEST_F(ReducePicture, EverySinglePixelShowsInExactlyOneOutputPixel) {
    // The 80 x 24 terminal's 77 x 48 picture: boxes of 4 or 5 pixels a side.
    // A lone white pixel, moved along a row and down a column, always lights
    // one output pixel, its column (row) never going back and reaching all.
    colours[1] = 0xFFFFFF;
    const int w = 77, h = 48;
    std::vector<std::uint32_t> out(w * h);
    auto lit = [&](int x, int y) {
        screen[y * 320 + x] = 1;
        reduce_picture(screen.data(), colours, w, h, out.data());
        screen[y * 320 + x] = 0;
        int found = -1, count = 0;
        for (int i = 0; i < w * h; ++i)
            if (out[i] != 0) found = i, ++count;
        EXPECT_EQ(count, 1) << "pixel " << x << ", " << y;
        return found;
    };
    int last_col = 0;
    for (int x = 0; x < 320; ++x) {
        const int col = lit(x, 137) % w;
        ASSERT_TRUE(col == last_col || col == last_col + 1) << "x " << x;
        last_col = col;
    }
    EXPECT_EQ(last_col, w - 1);
    int last_row = 0;
    for (int y = 0; y < 200; ++y) {
        const int row = lit(211, y) / w;
        ASSERT_TRUE(row == last_row || row == last_row + 1) << "y " << y;
        last_row = row;
    }
    EXPECT_EQ(last_row, h - 1);
}

TEST(Palette256, CubeAndGreys) {
    const std::pair<int, std::uint32_t> entries[] = {
        {16, 0x000000}, {21, 0x0000FF}, {67, 0x5F87AF}, {196, 0xFF0000},
        {231, 0xFFFFFF}, {232, 0x080808}, {244, 0x808080}, {255, 0xEEEEEE},
    };
    for (const auto& [index, rgb] : entries) EXPECT_EQ(palette_256(index), rgb) << index;
}

TEST(Nearest256, HandPickedColours) {
    const std::pair<std::uint32_t, int> cases[] = {
        {0x000000, 16},  {0xFFFFFF, 231}, {0xFF0000, 196}, {0x5F87AF, 67},
        {0x808080, 244},  // grey 8 + 10 * 12
        {0x414141, 238},  // the text shadow (65): grey 68 is nearer than cube 95
        {0x737373, 243},  // 115: halfway between cube levels 95 and 135, grey 118 nearer
        {0xF3F3D2, 230},  // the relief's brightest (243, 243, 210): (255, 255, 215)
        {0x000004, 16},
    };
    for (const auto& [rgb, index] : cases) EXPECT_EQ(nearest_256(rgb), index) << std::hex << rgb;
}

int plain_nearest(std::uint32_t rgb) {
    int best = 16;
    long best_d = -1;
    for (int i = 16; i < 256; ++i) {
        const std::uint32_t p = palette_256(i);
        long d = 0;
        for (int s : {16, 8, 0}) {
            const long c = static_cast<long>(rgb >> s & 0xFF) - static_cast<long>(p >> s & 0xFF);
            d += c * c;
        }
        if (best_d < 0 || d < best_d) best = i, best_d = d;
    }
    return best;
}

TEST(Nearest256, AgreesWithAPlainSearch) {
    for (int r = 0; r < 256; r += 5)
        for (int g = 0; g < 256; g += 5)
            for (int b = 0; b < 256; b += 5) {
                const auto rgb = static_cast<std::uint32_t>(r << 16 | g << 8 | b);
                ASSERT_EQ(nearest_256(rgb), plain_nearest(rgb)) << std::hex << rgb;
            }
    for (std::uint32_t v = 0; v < 256; ++v) {  // greys and cube ties
        for (std::uint32_t rgb : {v * 0x010101, v << 16 | 115 << 8 | 155, v << 8 | 0x2B2B2B}) {
            ASSERT_EQ(nearest_256(rgb), plain_nearest(rgb)) << std::hex << rgb;
        }
    }
}

}  // namespace
}  // namespace terminal
