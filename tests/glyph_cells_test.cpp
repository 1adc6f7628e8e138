// Glyph cells: the one-pixel shift of every font row.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/shared/host_font.h"
#include "text/glyph_cells.h"

namespace {

struct Font {
    std::uint8_t bytes[intro::kFontBytes];
};

void expect_row(const intro::GlyphCells& cells, int cell, int row, const int (&expected)[8]) {
    for (int j = 0; j < 8; ++j) EXPECT_EQ(cells.cells[cell][row][j], expected[j]) << "column " << j;
}

TEST(GlyphCells, RowBytesShiftOneColumnRight) {
    struct Case {
        std::uint8_t byte;
        int row[8];
    };
    const Case cases[] = {
        {0xFF, {0, 1, 1, 1, 1, 1, 1, 1}},
        {0x80, {0, 1, 0, 0, 0, 0, 0, 0}},
        {0x01, {0, 0, 0, 0, 0, 0, 0, 0}},  // the rightmost pixel is never shown
        {0x03, {0, 0, 0, 0, 0, 0, 0, 1}},
        {0xA5, {0, 1, 0, 1, 0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        static Font font;
        static intro::GlyphCells cells;
        std::memset(font.bytes, c.byte, sizeof font.bytes);
        intro::expand_font(cells, font.bytes);
        expect_row(cells, 0, 0, c.row);
        expect_row(cells, 254, 7, c.row);
    }
}

// The mask-and-shift form of the same mapping, for every byte value.
TEST(GlyphCells, EqualsTheMaskAndShiftForm) {
    static Font font;
    for (std::size_t i = 0; i < intro::kFontBytes; ++i) font.bytes[i] = static_cast<std::uint8_t>((i * 37 + i / 8) & 0xFF);
    static intro::GlyphCells cells;
    intro::expand_font(cells, font.bytes);
    for (int code = 1; code < 256; ++code) {
        for (int r = 0; r < 8; ++r) {
            const std::uint8_t b = font.bytes[8 * code + r];
            for (int n = 0; n < 8; ++n) {
                const std::uint8_t mask = static_cast<std::uint8_t>(2 << n);
                ASSERT_EQ(cells.cells[code - 1][r][7 - n], (b & mask) >> (n + 1))
                    << "code " << code << " row " << r << " n " << n;
            }
        }
    }
}

TEST(GlyphCells, CodeCUsesFontCharacterC) {
    static Font font;
    std::memset(font.bytes, 0, sizeof font.bytes);
    font.bytes[8 * 1 + 2] = 0x80;    // code 1, row 2: leftmost pixel
    font.bytes[8 * 255 + 5] = 0x02;  // code 255, row 5: second pixel from the right
    font.bytes[0] = 0xFF;            // character 0 is never used
    static intro::GlyphCells cells;
    intro::expand_font(cells, font.bytes);
    int ink = 0;
    for (int i = 0; i < intro::kCellCount; ++i)
        for (int r = 0; r < 8; ++r)
            for (int j = 0; j < 8; ++j) ink += cells.cells[i][r][j];
    EXPECT_EQ(ink, 2);
    EXPECT_EQ(cells.cells[0][2][1], 1);
    EXPECT_EQ(cells.cells[254][5][7], 1);
}

TEST(GlyphCells, HostFontBlankIsEmptyAndColumnZeroIsBackground) {
    static intro::GlyphCells cells;
    intro::expand_font(cells, host_font_8x8);
    for (int r = 0; r < 8; ++r)
        for (int j = 0; j < 8; ++j) EXPECT_EQ(cells.cells[32 - 1][r][j], 0);
    for (int i = 0; i < intro::kCellCount; ++i)
        for (int r = 0; r < 8; ++r) ASSERT_EQ(cells.cells[i][r][0], 0);
}

}  // namespace
