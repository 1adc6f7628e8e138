// The sixel enlargement ladder, the layout, and images decoded back to
// device pixels by a plain sixel reader.
#include "terminal/sixel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace terminal {
namespace {

TEST(SixelScale, LadderKeepsClosestTo4By3) {
    // scale_y -> scale_x. (5, 6) is 1600 x 1200, exactly 4:3; (4, 5) is 1.28
    // (4 % short); (1, 1) and (2, 2) are 16:10. For 3 the choice is 3:3 (1.6,
    // 20 % over) before 2:3 (1.07, 20 % under, farther in ratio); for 4, 3:4
    // (1.2) before 4:4 (1.6); for 7, 6:7 (1.37) before 5:7 (1.14).
    const int expected[] = {0, 1, 2, 3, 3, 4, 5, 6, 7, 8, 8, 9, 10};
    for (int b = 1; b <= 12; ++b) EXPECT_EQ(sixel_scale_x(b), expected[b]) << "scale_y " << b;
}

TEST(SixelScale, LargestStepThatFitsCentredAboveTheLastRow) {
    const struct {
        int cols, rows, cw, ch;
        SixelLayout want;  // scale_x, scale_y, left, top, offset_x, offset_y
    } cases[] = {
        // 80 x 24 cells of 8 x 17 (xterm, 10 pt): 640 x 408, 391 above the last row.
        // x = (640 - 320) / 2 = 160; y = (408 - 200) / 2 = 104 = 6 * 17 + 2.
        {80, 24, 8, 17, {1, 1, 20, 6, 0, 2}},
        // 1600 x 1216, 1200 above the last row: 1600 x 1200 exactly, at the top.
        {200, 76, 8, 16, {5, 6, 0, 0, 0, 0}},
        // 1300 wide: 5:6 would need 1600, so 4:5 (1280 x 1000), x = 10, y = 500.
        {130, 100, 10, 20, {4, 5, 1, 25, 0, 0}},
        // 700 x 450, 432 above the last row: 2:2 (640 x 400), x = 30, y = 25.
        {70, 25, 10, 18, {2, 2, 3, 1, 0, 7}},
        // 9 x 18 cells: x = (666 - 640) / 2 = 13 = 9 + 4; y = (540 - 400) / 2 = 70 = 3 * 18 + 16.
        {74, 30, 9, 18, {2, 2, 1, 3, 4, 16}},
    };
    for (const auto& c : cases) {
        SixelLayout got;
        ASSERT_TRUE(fit_sixel(c.cols, c.rows, c.cw, c.ch, got)) << c.cols << " x " << c.rows;
        EXPECT_EQ(got.scale_x, c.want.scale_x) << c.cols << " x " << c.rows;
        EXPECT_EQ(got.scale_y, c.want.scale_y) << c.cols << " x " << c.rows;
        EXPECT_EQ(got.left, c.want.left) << c.cols << " x " << c.rows;
        EXPECT_EQ(got.top, c.want.top) << c.cols << " x " << c.rows;
        EXPECT_EQ(got.offset_x, c.want.offset_x) << c.cols << " x " << c.rows;
        EXPECT_EQ(got.offset_y, c.want.offset_y) << c.cols << " x " << c.rows;
    }
    SixelLayout none;
    EXPECT_FALSE(fit_sixel(39, 24, 8, 17, none));   // 312 pixels across
    EXPECT_FALSE(fit_sixel(80, 12, 8, 17, none));   // 187 above the last row
    EXPECT_FALSE(fit_sixel(80, 1, 8, 500, none));   // no row but the last
}

TEST(SixelScale, TheTerminalsLimitsAndThePageCorner) {
    const struct {
        const char* what;
        int cols, rows, cw, ch;
        SixelLimits limits;
        SixelLayout want;
    } cases[] = {
        // xterm's default maxGraphicSize in a 1560 x 1184 window: 4:5 would be
        // 1280 x 1000 at y = 92, offset 92 % 16 = 12, 1012 rows > 1000. 3:4 is
        // 960 x 800: x = 300 = 37 * 8 + 4, y = 192 = 12 * 16.
        {"xterm's 1000 x 1000", 195, 74, 8, 16, {1000, 1000, false}, {3, 4, 37, 12, 4, 0}},
        // 80 x 25 of 8 x 16: 384 rows above the last one, 1:1 at y = 100 = 6 * 16 + 4.
        {"640 x 400, keeping off the last row", 80, 25, 8, 16, {640, 400, false}, {1, 1, 20, 6, 0, 4}},
        // CTerm: from the page's corner, the last row too: 2:2 fills 640 x 400,
        // whose height the layout keeps (whole bands within it are sent).
        {"CTerm's 640 x 400", 80, 25, 8, 16, {640, 400, true}, {2, 2, 0, 0, 0, 0, 400}},
        // CTerm at 132 x 60 (1056 x 960): 3:4, 960 x 800, 48 and 80 pixels from the corner.
        {"CTerm's 1056 x 960", 132, 60, 8, 16, {1056, 960, true}, {3, 4, 0, 0, 48, 80, 960}},
        // Huge claims: at most 4096 a side, 12:14 (3840 x 2800; 13:15 would be 4160 wide),
        // at x = 49280 = 48 * 1024 + 128, y = 19080 = 18 * 1024 + 648.
        {"huge cells", 100, 40, 1024, 1024, {}, {12, 14, 48, 18, 128, 648}},
    };
    for (const auto& c : cases) {
        SixelLayout got;
        ASSERT_TRUE(fit_sixel(c.cols, c.rows, c.cw, c.ch, got, c.limits)) << c.what;
        EXPECT_EQ(got.scale_x, c.want.scale_x) << c.what;
        EXPECT_EQ(got.scale_y, c.want.scale_y) << c.what;
        EXPECT_EQ(got.left, c.want.left) << c.what;
        EXPECT_EQ(got.top, c.want.top) << c.what;
        EXPECT_EQ(got.offset_x, c.want.offset_x) << c.what;
        EXPECT_EQ(got.offset_y, c.want.offset_y) << c.what;
        EXPECT_EQ(got.page_height, c.want.page_height) << c.what;
    }
    SixelLayout none;
    EXPECT_FALSE(fit_sixel(80, 25, 8, 16, none, {300, 1000, false}));  // narrower than one screen
    // Sizes no terminal has: no overflow, and whatever fits stays within 4096.
    for (const int cells : {3000, 65535}) {
        SixelLayout l;
        if (fit_sixel(cells, cells, 999999, 999999, l)) {
            EXPECT_LE(l.offset_x + 320 * l.scale_x, kMaxSixelPixels);
            EXPECT_LE(l.offset_y + 200 * l.scale_y, kMaxSixelPixels);
        }
    }
}

// A plain reader of the sixel data this encoder writes: the cursor move,
// DCS P1;P2;P3 q, raster attributes, colour definitions and selections,
// repeats, $ and -. Pixels are registers; -1 is left transparent.
struct Decoded {
    int row = 0, col = 0;  // the cursor move, 1-based
    int p2 = -1;
    int width = 0, height = 0;
    std::map<int, std::vector<int>> definitions;
    std::vector<std::vector<int>> pixels;
};

Decoded decode(const std::string& s) {
    Decoded d;
    std::size_t at = 0;
    auto number = [&] {
        int n = 0;
        while (at < s.size() && s[at] >= '0' && s[at] <= '9') n = n * 10 + (s[at++] - '0');
        return n;
    };
    auto expect = [&](const std::string& what) {
        EXPECT_EQ(s.compare(at, what.size(), what), 0) << "at " << at << ": " << s.substr(at, 20);
        at += what.size();
    };
    expect("\x1b[");
    d.row = number();
    expect(";");
    d.col = number();
    expect("H\x1bP");
    number();
    expect(";");
    d.p2 = number();
    expect(";");
    number();
    expect("q\"");
    number();
    expect(";");
    number();
    expect(";");
    d.width = number();
    expect(";");
    d.height = number();
    d.pixels.assign(static_cast<std::size_t>(d.height), std::vector<int>(static_cast<std::size_t>(d.width), -1));
    int x = 0, band = 0, colour = 0;
    while (at < s.size() && s[at] != '\x1b') {
        const char c = s[at++];
        int repeat = 1;
        if (c == '#') {
            colour = number();
            if (at < s.size() && s[at] == ';') {
                std::vector<int> def;
                while (at < s.size() && s[at] == ';') {
                    ++at;
                    def.push_back(number());
                }
                d.definitions[colour] = def;
            }
            continue;
        }
        if (c == '$') {
            x = 0;
            continue;
        }
        if (c == '-') {
            x = 0;
            band += 6;
            continue;
        }
        char sixel = c;
        if (c == '!') {
            repeat = number();
            sixel = s[at++];
        }
        EXPECT_GE(sixel, 63);
        EXPECT_LE(sixel, 126);
        for (int i = 0; i < repeat; ++i, ++x) {
            for (int bit = 0; bit < 6; ++bit) {
                if (((sixel - 63) >> bit & 1) == 0) continue;
                const int y = band + bit;
                EXPECT_TRUE(x < d.width && y < d.height) << x << ", " << y;
                if (x < d.width && y < d.height) {
                    d.pixels[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = colour;
                }
            }
        }
    }
    expect("\x1b\\");
    EXPECT_EQ(at, s.size());
    return d;
}

// A screen with many colours in every band: a scrambled pattern, and a run
// of one colour across the whole of row 100.
std::vector<std::uint8_t> test_screen() {
    std::vector<std::uint8_t> screen(64000);
    std::uint32_t v = 12345;
    for (std::size_t i = 0; i < screen.size(); ++i) {
        v = v * 1103515245u + 12345u;
        const int x = static_cast<int>(i % 320);
        screen[i] = static_cast<std::uint8_t>((x / 7) % 3 == 0 ? (v >> 16) & 0xFF : x / 2);
    }
    for (int x = 0; x < 320; ++x) screen[100 * 320 + x] = 77;
    return screen;
}

std::vector<std::uint32_t> test_colours() {
    std::vector<std::uint32_t> c(256);
    for (std::uint32_t i = 0; i < 256; ++i) c[i] = i << 16 | (255 - i) << 8 | (i * 7 & 0xFF);
    return c;
}

TEST(SixelImage, DecodesToTheScreenEnlargedAtItsOffset) {
    const auto screen = test_screen();
    const auto colours = test_colours();
    // The last two from a page's corner: at 2 x 2 on 400 rows only the 66
    // whole bands within them (396 rows) are sent; 1056 x 960 holds all 880.
    for (const SixelLayout layout : {SixelLayout{1, 1, 0, 0, 0, 0}, SixelLayout{2, 2, 3, 1, 3, 5},
                                     SixelLayout{3, 4, 0, 2, 0, 11}, SixelLayout{5, 6, 9, 4, 7, 1},
                                     SixelLayout{2, 2, 0, 0, 0, 0, 400}, SixelLayout{3, 4, 0, 0, 48, 80, 960}}) {
        std::string out;
        encode_sixel(screen.data(), colours.data(), layout, out);
        const Decoded d = decode(out);
        SCOPED_TRACE(testing::Message() << layout.scale_x << ":" << layout.scale_y << " at +" << layout.offset_x
                                        << "+" << layout.offset_y);
        EXPECT_EQ(d.row, layout.top + 1);
        EXPECT_EQ(d.col, layout.left + 1);
        EXPECT_EQ(d.p2, 1);  // what is not drawn stays as it was
        ASSERT_EQ(d.width, layout.offset_x + 320 * layout.scale_x);
        ASSERT_EQ(d.height, layout.page_height == 400 ? 396 : layout.offset_y + 200 * layout.scale_y);
        int wrong = 0;
        for (int y = 0; y < d.height; ++y) {
            for (int x = 0; x < d.width; ++x) {
                const int sx = x - layout.offset_x, sy = y - layout.offset_y;
                const int want = sx < 0 || sy < 0 ? -1
                                                  : screen[static_cast<std::size_t>(sy / layout.scale_y * 320 +
                                                                                    sx / layout.scale_x)];
                wrong += d.pixels[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] != want;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}


TEST(SixelImage, DefinesTheColoursItUsesInPercent) {
    std::vector<std::uint8_t> screen(64000, 0);
    screen[5] = 15;
    screen[64000 - 1] = 255;
    std::vector<std::uint32_t> colours(256, 0x123456);
    colours[0] = 0x000000;
    colours[15] = 0x0000F3;   // (0, 0, 60) scaled: 243 / 255 = 95.3 %
    colours[255] = 0xFFFFFF;  // 100 %
    std::string out;
    encode_sixel(screen.data(), colours.data(), SixelLayout{}, out);
    const Decoded d = decode(out);
    ASSERT_EQ(d.definitions.size(), 3u);  // only those used
    EXPECT_EQ(d.definitions.at(0), (std::vector<int>{2, 0, 0, 0}));
    EXPECT_EQ(d.definitions.at(15), (std::vector<int>{2, 0, 0, 95}));
    EXPECT_EQ(d.definitions.at(255), (std::vector<int>{2, 100, 100, 100}));
}

}  // namespace
}  // namespace terminal
