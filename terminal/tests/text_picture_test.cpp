// The text rendition: the page's lines as characters where a reader finds
// them, the relief's colours around them, and bytes that a terminal of each
// colour depth and character set takes.
#include "terminal/text_picture.h"

#include "platform/shared/cp437.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace terminal {
namespace {

constexpr int kCols = 80, kRows = 24;

// A screen of one relief colour (index 0x35) with nothing else on it.
struct Screen {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kScreenWidth * kScreenHeight, 0x35);
    std::uint32_t colours[256] = {};
    Screen() {
        for (int e = 0; e < 256; ++e) colours[e] = static_cast<std::uint32_t>(e) * 0x010101u;
        colours[254] = 0x414141;
        colours[255] = 0xFFFFFF;
    }
};

// The cells as text, one string a row; cells that hold no page character are
// blanks.
std::vector<std::string> as_text(const std::vector<Cell>& cells, const Layout& l) {
    std::vector<std::string> rows;
    for (int r = 0; r < l.height; ++r) {
        std::string row;
        for (int c = 0; c < l.width; ++c) {
            const std::uint8_t code = cells[static_cast<std::size_t>(r * l.width + c)].code;
            const bool relief = code == kUpperHalf || code == kLowerHalf || code == kLeftHalf || code == kRightHalf ||
                                code == kFullBlock || code == kLightShade || code == kMediumShade || code == kDarkShade;
            row += relief ? ' ' : static_cast<char>(code);
        }
        rows.push_back(row);
    }
    return rows;
}

std::vector<Cell> cells_of(const Screen& s, int page, const Layout& l, Colours depth) {
    std::vector<Cell> cells(static_cast<std::size_t>(l.width * l.height));
    make_text_cells(s.pixels.data(), s.colours, intro::text_page(page), l, depth, cells.data());
    return cells;
}

TEST(TextPicture, PlacesCharactersByHand) {
    // 80 x 24 cells: the 4:3 picture is 77 x 24 from column 1. A character k
    // of a line at x = 10 + 8k has its middle at 14 + 8k, which is
    // 77 / 2 + (14 + 8k - 160) / 8 = 20.25 + k columns in: column 20 + k.
    const Layout l = fit_picture(kCols, kRows);
    ASSERT_EQ(l.width, 77);
    ASSERT_EQ(l.height, 24);
    for (int k : {0, 1, 18, 40}) EXPECT_EQ(text_column(l, 5, k), 20 + k) << k;
    // Row byte 16: screen rows 15 to 23, middle row 19 of 200, 8.33 rows a
    // cell row: cell row 2. Row byte 176: middle 179, cell row 21.
    EXPECT_EQ(text_row(l, 16), 2);
    EXPECT_EQ(text_row(l, 176), 21);
    EXPECT_EQ(text_row(l, 199), 23);  // never past the last row
}

TEST(TextPicture, EveryLineOfBothPagesReadsInOrderAndInItsColumns) {
    const Layout l = fit_picture(kCols, kRows);
    const Screen s;
    for (int page : {1, 2}) {
        const std::vector<std::string> rows = as_text(cells_of(s, page, l, Colours::true_colour), l);
        const intro::TextPage p = intro::text_page(page);
        int previous_row = -1;
        for (int n = 0; n < p.count; ++n) {
            const intro::TextLine& line = p.lines[n];
            std::string text;
            for (int k = 0; k < intro::kMaxLineChars && line.bytes[2 + k] != 0; ++k) {
                text += static_cast<char>(line.bytes[2 + k]);
            }
            if (text.find_first_not_of(' ') == std::string::npos) continue;
            // The line stands on its row, each character in column 20 + k.
            const int row = text_row(l, line.bytes[1]);
            for (std::size_t k = 0; k < text.size(); ++k) {
                if (text[k] == ' ') continue;
                ASSERT_EQ(rows[static_cast<std::size_t>(row)][20 + k], text[k])
                    << "page " << page << " line " << n << " character " << k;
            }
            if (line.bytes[1] > previous_row) previous_row = row;
        }
    }
    // The board's own words, as a reader finds them; the sysops' table keeps
    // its columns: both handles start in one column.
    const std::vector<std::string> rows = as_text(cells_of(s, 1, l, Colours::true_colour), l);
    std::string all;
    for (const std::string& r : rows) all += r + "\n";
    for (const char* word : {"VOXELMOON", "sysops", "QUASAR", "NEBULA", "LUMEN", "1-555-0101", "DEMOS/PPE"}) {
        EXPECT_NE(all.find(word), std::string::npos) << word << "\n" << all;
    }
    std::size_t quasar = std::string::npos, lumen = std::string::npos;
    for (const std::string& r : rows) {
        if (r.find("QUASAR") != std::string::npos) quasar = r.find("QUASAR");
        if (r.find("LUMEN") != std::string::npos) lumen = r.find("LUMEN");
    }
    EXPECT_EQ(quasar, lumen);
    // The name's line is centred on the screen: its ink spans the same
    // distance either side of the picture's middle, give or take a column.
    for (const std::string& r : rows) {
        if (r.find("VOXELMOON") == std::string::npos) continue;
        const auto first = static_cast<int>(r.find_first_not_of(' '));
        const auto last = static_cast<int>(r.find_last_not_of(' '));
        EXPECT_LE(std::abs((first + last + 1) - l.width), 2) << r;
    }
}

TEST(TextPicture, ReliefCellsAreTheMeanOfEachHalf) {
    // Top half of the screen colour 0x10, bottom half 0x30, and one cell of
    // 10 x 20 pixels (picture row 5, column 4) a mix of 0x20 and 0x40 in its
    // upper half.
    Layout l{0, 0, 32, 10};  // cells of 10 x 20 pixels, halves of 10 rows
    Screen s;
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) s.pixels[static_cast<std::size_t>(y * kScreenWidth + x)] = y < 110 ? 0x10 : 0x30;
    for (int y = 100; y < 110; ++y)
        for (int x = 40; x < 50; ++x) s.pixels[static_cast<std::size_t>(y * kScreenWidth + x)] = x < 43 ? 0x20 : 0x40;
    const intro::TextPage none{nullptr, 0};
    std::vector<Cell> cells(320);
    make_text_cells(s.pixels.data(), s.colours, none, l, Colours::true_colour, cells.data());
    EXPECT_EQ(cells[0], (Cell{kUpperHalf, 0x101010, 0x101010}));
    // Row 5 covers screen rows 100-119: upper half 100-109, lower 110-119.
    EXPECT_EQ(cells[5 * 32 + 3], (Cell{kUpperHalf, 0x101010, 0x303030}));
    // 3 columns of 0x20 and 7 of 0x40: (3 x 32 + 7 x 64) / 10 = 54.4, 0x36.
    EXPECT_EQ(cells[5 * 32 + 4], (Cell{kUpperHalf, 0x363636, 0x303030}));
}

// Each word of a page in the 16 colours: its characters bright white and
// exact, on one background for the whole word, one under which bright white
// reads, chosen by the relief's colour.
TEST(TextPicture, EachWordStandsOnOneReadableBackgroundChosenByTheRelief) {
    const Layout l = fit_picture(kCols, kRows);
    struct Case {
        std::uint32_t relief;
        bool ice;
        int background;  // -1: any readable one
        const char* why;
    };
    const Case cases[] = {
        {0x6E6E6E, false, 0, "a mid grey relief: black, never brown"},
        {0xB4B4B4, false, 0, "a light grey relief: black"},
        {0xAA0000, false, 1, "a red relief: red"},
        {0x0000AA, false, 4, "a blue relief: blue"},
        {0x00AAAA, false, -1, "cyan reads badly under bright white (2.9:1)"},
        {0x6E6E6E, true, 8, "with iCE colours a grey relief: dark grey"},
        {0xAAAAFF, true, 12, "with iCE colours a light blue relief: light blue"},
        {0x5555FF, true, 4, "with iCE colours a mid blue relief: its shadow, blue"},
        {0x303030, true, 0, "with iCE colours a dark grey relief: black"},
    };
    for (const Case& k : cases) {
        // Every other relief column a different grey, so that the word's
        // background cannot be any one cell's.
        Screen s;
        s.colours[0x35] = k.relief;
        s.colours[0x36] = k.relief ^ 0x0A0A0A;
        for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) {
            s.pixels[static_cast<std::size_t>(i)] = (i / 8) % 2 == 0 ? 0x35 : 0x36;
        }
        for (int page : {1, 2}) {
            std::vector<Cell> cells(static_cast<std::size_t>(l.width * l.height));
            make_text_cells(s.pixels.data(), s.colours, intro::text_page(page), l, Colours::ansi_16, cells.data(),
                            {Palette16::vga, k.ice});
            const intro::TextPage p = intro::text_page(page);
            for (int n = 0; n < p.count; ++n) {
                const intro::TextLine& line = p.lines[n];
                const int row = text_row(l, line.bytes[1]);
                int word_bg = -1;
                for (int c = 0; c < intro::record_length(line); ++c) {
                    const std::uint8_t code = line.bytes[2 + c];
                    if (code == ' ') {
                        word_bg = -1;
                        continue;
                    }
                    const Cell& cell = cells[static_cast<std::size_t>(row * l.width + text_column(l, line.bytes[0], c))];
                    ASSERT_EQ(cell.code, code) << k.why;
                    ASSERT_EQ(cell.fg, 15u) << k.why;
                    ASSERT_TRUE(readable_background(static_cast<int>(cell.bg), Palette16::vga)) << k.why << " " << cell.bg;
                    ASSERT_LT(cell.bg, k.ice ? 16u : 8u) << k.why;
                    if (k.background >= 0) {
                        ASSERT_EQ(cell.bg, static_cast<std::uint32_t>(k.background)) << k.why;
                    }
                    if (word_bg >= 0) {
                        ASSERT_EQ(cell.bg, static_cast<std::uint32_t>(word_bg)) << k.why << ": one word";
                    }
                    word_bg = static_cast<int>(cell.bg);
                }
            }
        }
    }
    // WCAG's ratios for bright white, worked by hand: black 21, red 7.7,
    // brown 5.2, blue 13.3, magenta 6.4, dark grey 7.5, light blue 5.1;
    // against green 3.1, cyan 2.9, light grey 2.3, light red 3.1 and the
    // lighter ones below 3.
    for (int c : {0, 1, 3, 4, 5, 8, 12}) EXPECT_TRUE(readable_background(c, Palette16::vga)) << c;
    for (int c : {2, 6, 7, 9, 10, 11, 13, 14, 15}) EXPECT_FALSE(readable_background(c, Palette16::vga)) << c;
}

// The colour a terminal shows for a cell of the 16 ANSI colours, across the
// whole cell (shades) or for its upper and lower half.
void ansi_halves(const Cell& c, std::uint32_t& upper, std::uint32_t& lower) {
    const std::uint32_t fg = ansi_colour(static_cast<int>(c.fg)), bg = ansi_colour(static_cast<int>(c.bg));
    int quarters = -1;
    if (c.code == kLightShade) quarters = 1;
    if (c.code == kMediumShade) quarters = 2;
    if (c.code == kDarkShade) quarters = 3;
    if (quarters > 0) {
        std::uint32_t m = 0;
        for (int shift : {16, 8, 0}) {
            const int v = (static_cast<int>(fg >> shift & 0xFF) * quarters +
                           static_cast<int>(bg >> shift & 0xFF) * (4 - quarters) + 2) / 4;
            m |= static_cast<std::uint32_t>(v) << shift;
        }
        upper = lower = m;
    } else if (c.code == ' ' || c.code == kFullBlock) {
        upper = lower = c.code == ' ' ? bg : fg;
    } else {
        upper = c.code == kUpperHalf ? fg : bg;
        lower = c.code == kUpperHalf ? bg : fg;
    }
}

TEST(TextPicture, SixteenColoursUseShadesWhereTheyComeNearer) {
    struct Case {
        std::uint32_t upper, lower;  // the cell's two halves, each an exact
        std::uint8_t code;           // rendition in ANSI colours by hand
        const char* why;
    };
    const Case cases[] = {
        {0x0000AA, 0x000000, kUpperHalf, "blue over black: the upper half block"},
        {0x000000, 0xFFFF55, kLowerHalf, "yellow, a bright colour, below: the lower half block"},
        {0x000055, 0x000055, kMediumShade, "half blue, half black: the medium shade"},
        {0x2B2B2B, 0x2B2B2B, kMediumShade, "half dark grey (85 of 255), half black: 42.5, rounded up"},
        {0x404040, 0x404040, kDarkShade, "three quarters dark grey (85) over black: 63.75"},
    };
    const Layout l{0, 0, 1, 1};
    for (const Case& k : cases) {
        // One cell: the upper 100 rows palette entry 1, the lower 100 entry 2.
        Screen s;
        s.colours[1] = k.upper;
        s.colours[2] = k.lower;
        for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) {
            s.pixels[static_cast<std::size_t>(i)] = i < kScreenWidth * 100 ? 1 : 2;
        }
        Cell c;
        make_text_cells(s.pixels.data(), s.colours, intro::TextPage{nullptr, 0}, l, Colours::ansi_16, &c);
        EXPECT_LT(c.bg, 8u) << k.why;
        EXPECT_LT(c.fg, 16u) << k.why;
        std::uint32_t u, w;
        ansi_halves(c, u, w);
        EXPECT_EQ(u, k.upper) << k.why;
        EXPECT_EQ(w, k.lower) << k.why;
        if (k.code == kUpperHalf || k.code == kLowerHalf) {
            EXPECT_EQ(c.code, k.code) << k.why;
        }  // a shade may stand either way round, or be another of the same colour
    }
}

// The mean colour that a run of 16-colour cells shows, channel by channel.
std::uint32_t mean_shown(const std::vector<Cell>& cells, Palette16 palette) {
    long sum[3] = {0, 0, 0};
    for (const Cell& c : cells) {
        std::uint32_t u, w;
        if (c.code == kLeftHalf || c.code == kRightHalf) {
            u = w = 0;
            for (int shift : {16, 8, 0}) {
                const int v = (channel(ansi_colour(static_cast<int>(c.fg), palette), shift) +
                               channel(ansi_colour(static_cast<int>(c.bg), palette), shift) + 1) / 2;
                u |= static_cast<std::uint32_t>(v) << shift;
            }
            w = u;
        } else if (palette == Palette16::vga) {
            ansi_halves(c, u, w);
        } else {
            // Only evens are asked of the xterm palette below.
            u = w = ansi_colour(static_cast<int>(c.code == ' ' ? c.bg : c.fg), palette);
        }
        for (int k = 0; k < 3; ++k) sum[k] += channel(u, 16 - 8 * k) + channel(w, 16 - 8 * k);
    }
    const long n = 2 * static_cast<long>(cells.size());
    return static_cast<std::uint32_t>((sum[0] + n / 2) / n << 16 | (sum[1] + n / 2) / n << 8 | (sum[2] + n / 2) / n);
}

TEST(TextPicture, SixteenColoursChooseByEyeForThePaletteShown) {
    const Layout l{0, 0, 40, 25};
    struct Case {
        std::uint32_t colour;
        Palette16 palette;
        int never;  // a colour that the cells must not use
        const char* why;
    };
    const Case cases[] = {
        // In plain RGB distance this grey is nearer to VGA's brown (170, 85,
        // 0) than to black or light grey; to an eye it is grey.
        {0x6E6E6E, Palette16::vga, 3, "a mid grey is no brown"},
        // xterm's colour 3 is yellow: its own yellow is that colour, not a
        // mix of bright yellow and black as on VGA.
        {0xCDCD00, Palette16::xterm, -1, "xterm's yellow is its colour 3"},
    };
    for (const Case& k : cases) {
        Screen s;
        s.colours[0x35] = k.colour;
        std::vector<Cell> cells(static_cast<std::size_t>(l.width * l.height));
        make_text_cells(s.pixels.data(), s.colours, intro::TextPage{nullptr, 0}, l, Colours::ansi_16, cells.data(),
                        {k.palette, false});
        for (const Cell& c : cells) {
            ASSERT_NE(static_cast<int>(c.fg), k.never) << k.why;
            ASSERT_NE(static_cast<int>(c.bg), k.never) << k.why;
            ASSERT_LT(c.bg, 8u) << k.why;
        }
        if (k.palette == Palette16::xterm) {
            for (const Cell& c : cells) EXPECT_EQ(c, (Cell{' ', 7, 3})) << k.why;
        }
    }
}

TEST(TextPicture, MixesCellsSoThatAnAreaKeepsItsMeanColour) {
    // Greys halfway between two of the greys that cells can show (black,
    // 85, 170 and 255 and their mixes by quarters: 21, 43, 64, 85, 106,
    // ...): no one cell is nearer than 10, and the area must mix cells to
    // come to the grey.
    const Layout l{0, 0, 40, 25};
    for (std::uint32_t level : {0x20u, 0x35u, 0x75u, 0xA0u, 0xE0u}) {
        Screen s;
        s.colours[0x35] = level * 0x010101u;
        std::vector<Cell> cells(static_cast<std::size_t>(l.width * l.height));
        make_text_cells(s.pixels.data(), s.colours, intro::TextPage{nullptr, 0}, l, Colours::ansi_16, cells.data());
        const std::uint32_t shown = mean_shown(cells, Palette16::vga);
        EXPECT_TRUE(std::any_of(cells.begin(), cells.end(), [&](const Cell& c) { return !(c == cells[0]); }))
            << std::hex << level;
        for (int shift : {16, 8, 0}) EXPECT_NEAR(channel(shown, shift), static_cast<int>(level), 4) << std::hex << level;
    }
}

// The longest run of equal cells along a row and down a column.
int longest_run(const std::vector<Cell>& cells, const Layout& l, bool along_rows) {
    int longest = 0;
    const int lines = along_rows ? l.height : l.width, length = along_rows ? l.width : l.height;
    for (int a = 0; a < lines; ++a) {
        int run = 0;
        const Cell* last = nullptr;
        for (int b = 0; b < length; ++b) {
            const Cell& c = cells[static_cast<std::size_t>(along_rows ? a * l.width + b : b * l.width + a)];
            run = last != nullptr && c == *last ? run + 1 : 1;
            last = &c;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

// A mix of two cells runs in no rows or columns (an even grey halfway
// between two that cells show makes no stripes), and it stays put: a relief
// a step lighter changes only about the share of cells that the step moves
// from one of the two to the other, not the pattern.
TEST(TextPicture, TheMixRunsInNoRowsAndStaysPutWhereTheReliefBarelyChanges) {
    const Layout l{0, 0, 80, 25};
    const auto cells_for = [&](std::uint32_t grey) {
        Screen s;
        s.colours[0x35] = grey * 0x010101u;
        std::vector<Cell> cells(static_cast<std::size_t>(l.width * l.height));
        make_text_cells(s.pixels.data(), s.colours, intro::TextPage{nullptr, 0}, l, Colours::ansi_16, cells.data());
        return cells;
    };
    // 0x20 lies halfway between black and the light shade of dark grey
    // (85 / 4 = 21.25) and the light shade's 21 and the medium shade's 43.
    for (std::uint32_t grey : {0x20u, 0x75u}) {
        const std::vector<Cell> cells = cells_for(grey);
        EXPECT_LE(longest_run(cells, l, true), 4) << std::hex << grey << ": along a row";
        EXPECT_LE(longest_run(cells, l, false), 4) << std::hex << grey << ": down a column";
    }
    // From 0x75 to 0x76 the share moves by 1 / 21 of the cells (the greys of
    // a quarter step are 21 apart): with some slack, at most a tenth change.
    const std::vector<Cell> before = cells_for(0x75), after = cells_for(0x76);
    int changed = 0;
    for (std::size_t i = 0; i < before.size(); ++i) changed += before[i] == after[i] ? 0 : 1;
    EXPECT_GT(changed, 0);
    EXPECT_LE(changed, static_cast<int>(before.size()) / 10);
}

}  // namespace
}  // namespace terminal
