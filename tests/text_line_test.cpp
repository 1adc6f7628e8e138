// Text lines: glyph placement, the drop shadow, the 50-character limit and
// ink that would fall outside the frame.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "text/text_line.h"

namespace {

using intro::FrameBuffer;
using intro::GlyphCells;

constexpr std::uint8_t kFace = 0xF1;
constexpr std::uint8_t kShadow = 0x5E;
constexpr std::uint8_t kGround = 0x42;

// Cells for the tests: code 'F' is a full cell (ink in columns 1..7), code
// 'P' an irregular pattern, code 1 a single dot at (0, 1), code 255 a dot at
// (7, 7); every other cell is empty.
const GlyphCells& cells() {
    static const GlyphCells c = [] {
        GlyphCells g{};
        for (int r = 0; r < 8; ++r)
            for (int j = 1; j < 8; ++j) g.cells['F' - 1][r][j] = 1;
        const char* pattern[8] = {".##..#.#", ".#.#.##.", "..##...#", ".#######",
                                  "...#..#.", ".##.#..#", "..#.##..", ".#..#.##"};
        for (int r = 0; r < 8; ++r)
            for (int j = 0; j < 8; ++j) g.cells['P' - 1][r][j] = pattern[r][j] == '#';
        g.cells[0][0][1] = 1;
        g.cells[254][7][7] = 1;
        return g;
    }();
    return c;
}

struct Canvas {
    FrameBuffer frame;
    Canvas() { std::memset(frame.pixels, kGround, sizeof frame.pixels); }
    int at(int x, int y) const { return frame.pixels[y * 320 + x]; }
    int changed() const {
        int n = 0;
        for (std::uint8_t v : frame.pixels) n += v != kGround;
        return n;
    }
    void line(const std::vector<std::uint8_t>& record) {
        intro::draw_text_line(frame, cells(), record.data(), kFace, kShadow);
    }
};

std::vector<std::uint8_t> record(std::uint8_t column, std::uint8_t row, const char* text, bool end = true) {
    std::vector<std::uint8_t> r{column, row};
    for (const char* p = text; *p != 0; ++p) r.push_back(static_cast<std::uint8_t>(*p));
    if (end) r.push_back(0);
    return r;
}

TEST(TextLine, EmptyRecordDrawsNothing) {
    static Canvas c;
    c.line({5, 30, 0});
    EXPECT_EQ(c.changed(), 0);
}

TEST(TextLine, FaceAndShadowOfAFullCell) {
    static Canvas c;
    c.line(record(5, 20, "F"));  // cell at x = 10
    for (int y = 18; y < 31; ++y) {
        for (int x = 8; x < 22; ++x) {
            const bool face = y >= 20 && y <= 27 && x >= 11 && x <= 17;
            const bool shadow = !face && y >= 21 && y <= 28 && x >= 12 && x <= 18;
            EXPECT_EQ(c.at(x, y), face ? kFace : shadow ? kShadow : kGround) << x << "," << y;
        }
    }
    EXPECT_EQ(c.changed(), 7 * 8 + 8 + 6);  // the face and the shadow's L-shaped edge
}

TEST(TextLine, ShadowShowsWhereTheFaceLeavesBackground) {
    static Canvas c;
    const int x = 40, y = 60;
    c.line(record(x / 2, y, "P"));
    const auto& cell = cells().cells['P' - 1];
    for (int r = 0; r < 8; ++r) {
        for (int j = 0; j < 8; ++j) {
            if (cell[r][j] == 0) continue;
            EXPECT_EQ(c.at(x + j, y + r), kFace);
            const bool covered = r < 7 && j < 7 && cell[r + 1][j + 1] != 0;
            EXPECT_EQ(c.at(x + j + 1, y + r + 1), covered ? kFace : kShadow) << r << "," << j;
        }
    }
    for (int r = 0; r < 9; ++r) {
        for (int j = 0; j < 9; ++j) {
            const bool face = r < 8 && j < 8 && cell[r][j] != 0;
            const bool shadow = r > 0 && j > 0 && cell[r - 1][j - 1] != 0;
            if (!face && !shadow) {
                EXPECT_EQ(c.at(x + j, y + r), kGround) << r << "," << j;
            }
        }
    }
}

TEST(TextLine, CharactersStandEightPixelsApart) {
    static Canvas a, b;
    a.line(record(5, 50, "P F"));
    b.line(record(5, 50, "P"));
    b.line(record(13, 50, "F"));  // x = 26: character 2 of the first line
    EXPECT_EQ(std::memcmp(a.frame.pixels, b.frame.pixels, sizeof a.frame.pixels), 0);
}

TEST(TextLine, CodeOneAndCode255UseTheFirstAndLastCells) {
    static Canvas c;
    c.line(record(10, 80, "\x01\xFF"));
    EXPECT_EQ(c.at(21, 80), kFace);          // cell 0, (0, 1), at x = 20
    EXPECT_EQ(c.at(22, 81), kShadow);
    EXPECT_EQ(c.at(28 + 7, 80 + 7), kFace);  // cell 254, (7, 7), at x = 28
    EXPECT_EQ(c.at(28 + 8, 80 + 8), kShadow);
    EXPECT_EQ(c.changed(), 4);
}

TEST(TextLine, AtMostFiftyCharactersAreRead) {
    // 60 characters: the ten behind the 50th would start at x = 400, which is
    // column 80 of the next row, and show there.
    static Canvas c;
    std::string text(50, 'F');
    text += std::string(10, 'P');
    c.line(record(0, 100, text.c_str()));
    // The same 50 characters drawn one record each, at x = 8k.
    static Canvas each;
    for (int k = 0; k < 50; ++k) each.line(record(static_cast<std::uint8_t>(4 * k), 100, "F"));
    EXPECT_EQ(std::memcmp(c.frame.pixels, each.frame.pixels, sizeof c.frame.pixels), 0);
    // A record of exactly 50 characters and no terminator: nothing behind the
    // 50th is read (the sanitizer build sees any read past the vector).
    static Canvas d;
    d.line(record(0, 100, std::string(50, 'F').c_str(), false));
    EXPECT_EQ(std::memcmp(c.frame.pixels, d.frame.pixels, sizeof c.frame.pixels), 0);
}

TEST(TextLine, CellsPastColumn319ContinueOnTheNextRow) {
    static Canvas c;
    intro::draw_glyph(c.frame, cells(), 'F' - 1, 315, 40, kFace);
    for (int r = 0; r < 8; ++r) {
        for (int j = 1; j < 5; ++j) EXPECT_EQ(c.at(315 + j, 40 + r), kFace);
        for (int j = 5; j < 8; ++j) EXPECT_EQ(c.at(j - 5, 41 + r), kFace);
    }
    EXPECT_EQ(c.changed(), 56);
}

// Ink at offset 64000 or more is dropped: the frame is followed by guard bytes.
TEST(TextLine, InkOutsideTheFrameIsDropped) {
    struct Guarded {
        FrameBuffer frame;
        std::uint8_t guard[320 * 80];
    };
    static Guarded g;
    std::memset(&g, kGround, sizeof g);
    const std::uint8_t rec[] = {200, 195, 'F', 'F', 'F', 'F', 'F', 'F', 'F', 'F', 'F', 'F', 0};
    intro::draw_text_line(g.frame, cells(), rec, kFace, kShadow);
    const std::uint8_t far[] = {0, 255, 'F', 'F', 0};
    intro::draw_text_line(g.frame, cells(), far, kFace, kShadow);
    for (std::uint8_t b : g.guard) ASSERT_EQ(b, kGround);
    // What lies inside is still drawn: x = 400 is column 80 of row 196.
    EXPECT_EQ(g.frame.pixels[196 * 320 + 81], kFace);
    EXPECT_EQ(g.frame.pixels[199 * 320 + 81], kFace);
}

}  // namespace
