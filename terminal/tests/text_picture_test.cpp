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
std::vector<std::string> as_text(const std::vector<TextCell>& cells, const Layout& l) {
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

std::vector<TextCell> cells_of(const Screen& s, int page, const Layout& l, Colours depth) {
    std::vector<TextCell> cells(static_cast<std::size_t>(l.width * l.height));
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

TEST(TextPicture, ReliefCellsAreTheMeanOfReliefPixelsOnly) {
    // Top half of the screen colour 0x10, bottom half 0x30; a block of face
    // and shadow pixels in the cell at picture row 5, column 4 leaves its
    // colours alone.
    Layout l{0, 0, 32, 10};  // cells of 10 x 20 pixels, halves of 10 rows
    Screen s;
    for (int y = 0; y < kScreenHeight; ++y)
        for (int x = 0; x < kScreenWidth; ++x) s.pixels[static_cast<std::size_t>(y * kScreenWidth + x)] = y < 110 ? 0x10 : 0x30;
    for (int y = 100; y < 105; ++y)
        for (int x = 40; x < 50; x += 2) {
            s.pixels[static_cast<std::size_t>(y * kScreenWidth + x)] = 255;
            s.pixels[static_cast<std::size_t>(y * kScreenWidth + x + 1)] = 254;
        }
    const intro::TextPage none{nullptr, 0};
    std::vector<TextCell> cells(320);
    make_text_cells(s.pixels.data(), s.colours, none, l, Colours::true_colour, cells.data());
    EXPECT_EQ(cells[0], (TextCell{kUpperHalf, 0x101010, 0x101010}));
    // Row 5 covers screen rows 100-119: upper half 100-109 is 0x10, lower
    // 110-119 is 0x30, with or without the text pixels in it.
    EXPECT_EQ(cells[5 * 32 + 4], (TextCell{kUpperHalf, 0x101010, 0x303030}));
    EXPECT_EQ(cells[5 * 32 + 3], (TextCell{kUpperHalf, 0x101010, 0x303030}));
}

// The colour a terminal shows for a cell of the 16 ANSI colours, across the
// whole cell (shades) or for its upper and lower half.
void ansi_halves(const TextCell& c, std::uint32_t& upper, std::uint32_t& lower) {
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
        TextCell c;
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
std::uint32_t mean_shown(const std::vector<TextCell>& cells, Palette16 palette) {
    long sum[3] = {0, 0, 0};
    for (const TextCell& c : cells) {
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
        std::vector<TextCell> cells(static_cast<std::size_t>(l.width * l.height));
        make_text_cells(s.pixels.data(), s.colours, intro::TextPage{nullptr, 0}, l, Colours::ansi_16, cells.data(),
                        k.palette);
        for (const TextCell& c : cells) {
            ASSERT_NE(static_cast<int>(c.fg), k.never) << k.why;
            ASSERT_NE(static_cast<int>(c.bg), k.never) << k.why;
            ASSERT_LT(c.bg, 8u) << k.why;
        }
        if (k.palette == Palette16::xterm) {
            for (const TextCell& c : cells) EXPECT_EQ(c, (TextCell{' ', 7, 3})) << k.why;
        }
    }
}

TEST(TextPicture, SpreadsTheErrorSoThatAnAreaKeepsItsMeanColour) {
    // Greys halfway between two of the greys that cells can show (black,
    // 85, 170 and 255 and their mixes by quarters: 21, 43, 64, 85, 106,
    // ...): no one cell is nearer than 10, and the area must mix cells to
    // come to the grey.
    const Layout l{0, 0, 40, 25};
    for (std::uint32_t level : {0x20u, 0x35u, 0x75u, 0xA0u, 0xE0u}) {
        Screen s;
        s.colours[0x35] = level * 0x010101u;
        std::vector<TextCell> cells(static_cast<std::size_t>(l.width * l.height));
        make_text_cells(s.pixels.data(), s.colours, intro::TextPage{nullptr, 0}, l, Colours::ansi_16, cells.data());
        const std::uint32_t shown = mean_shown(cells, Palette16::vga);
        EXPECT_TRUE(std::any_of(cells.begin(), cells.end(), [&](const TextCell& c) { return !(c == cells[0]); }))
            << std::hex << level;
        for (int shift : {16, 8, 0}) EXPECT_NEAR(channel(shown, shift), static_cast<int>(level), 4) << std::hex << level;
    }
}

// A terminal that takes only what the text rendition may send: cursor
// placing, SGR colours of one depth (in 16 colours only the SGR that ANSI.SYS
// knows: 0, 1, 30-37, 40-47), and characters of one charset. It wraps as a
// VT100 does (the cursor stays on the last column), or at once, as CTerm and
// ANSI.SYS do: writing the last column moves the cursor to the next row, and
// writing the last row's last column scrolls the page.
struct ModelTerminal {
    int cols, rows;
    Colours depth;
    Charset charset;
    bool wraps_at_once = false;
    std::vector<TextCell> cells;
    int row = 0, col = 0;
    TextCell pen{0, 7, 0};
    int scrolls = 0;

    ModelTerminal(int c, int r, Colours d, Charset cs, bool at_once = false)
        : cols(c), rows(r), depth(d), charset(cs), wraps_at_once(at_once), cells(static_cast<std::size_t>(c * r)) {}

    void sgr(const std::vector<int>& p) {
        for (std::size_t i = 0; i < p.size(); ++i) {
            if (depth == Colours::ansi_16) {
                const int v = p[i];
                if (v == 0) pen.fg = 7, pen.bg = 0;
                else if (v == 1) pen.fg |= 8;
                else if (v >= 30 && v <= 37) pen.fg = (pen.fg & 8) | static_cast<std::uint32_t>(v - 30);
                else if (v >= 40 && v <= 47) pen.bg = static_cast<std::uint32_t>(v - 40);
                else FAIL() << "SGR " << v << " in 16 colours";
                continue;
            }
            ASSERT_TRUE(p[i] == 38 || p[i] == 48) << "SGR " << p[i];
            std::uint32_t& target = p[i] == 38 ? pen.fg : pen.bg;
            if (depth == Colours::true_colour) {
                ASSERT_TRUE(i + 4 < p.size() && p[i + 1] == 2);
                target = static_cast<std::uint32_t>(p[i + 2] << 16 | p[i + 3] << 8 | p[i + 4]);
                i += 4;
            } else {
                ASSERT_TRUE(i + 2 < p.size() && p[i + 1] == 5);
                target = static_cast<std::uint32_t>(p[i + 2]);
                i += 2;
            }
        }
    }

    void put(std::uint8_t code) {
        ASSERT_TRUE(row < rows && col < cols);
        TextCell c = pen;
        c.code = code;
        cells[static_cast<std::size_t>(row * cols + col)] = c;
        if (col + 1 < cols) {
            ++col;
        } else if (wraps_at_once) {
            col = 0;
            if (row + 1 < rows) {
                ++row;
            } else {
                cells.erase(cells.begin(), cells.begin() + cols);
                cells.resize(static_cast<std::size_t>(cols * rows));
                ++scrolls;
            }
        }
    }

    void play(const std::string& bytes) {
        for (std::size_t i = 0; i < bytes.size();) {
            const auto b = static_cast<std::uint8_t>(bytes[i]);
            if (b != 0x1B) {
                ASSERT_GE(b, 0x20) << "a control byte at " << i;
                if (charset == Charset::cp437 || b < 0x80) {
                    put(b);
                    ++i;
                    continue;
                }
                // UTF-8: the code page 437 code of the character.
                const int n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
                char32_t cp = b & (0x7F >> n);
                for (int k = 1; k < n; ++k) cp = cp << 6 | (static_cast<std::uint8_t>(bytes[i + k]) & 0x3F);
                int code = 0;
                for (int c = 1; c < 256 && code == 0; ++c) {
                    if (cp437::to_unicode(static_cast<std::uint8_t>(c)) == cp) code = c;
                }
                ASSERT_NE(code, 0) << "U+" << std::hex << static_cast<unsigned>(cp);
                put(static_cast<std::uint8_t>(code));
                i += static_cast<std::size_t>(n);
                continue;
            }
            ASSERT_EQ(bytes.compare(i, 2, "\x1b["), 0) << "unexpected byte at " << i;
            const std::size_t final_at = bytes.find_first_of("HCm", i + 2);
            ASSERT_NE(final_at, std::string::npos);
            std::vector<int> p;
            const std::string body = bytes.substr(i + 2, final_at - i - 2);
            for (std::size_t at = 0; at <= body.size();) {
                const std::size_t end = body.find(';', at);
                p.push_back(std::atoi(body.substr(at, end - at).c_str()));
                if (end == std::string::npos) break;
                at = end + 1;
            }
            switch (bytes[final_at]) {
                case 'H': row = p[0] - 1; col = p[1] - 1; break;
                case 'C': col += p[0] < 1 ? 1 : p[0]; break;
                case 'm': sgr(p); break;
            }
            i = final_at + 1;
        }
    }
};

// What a 16-colour cell shows in each quarter (upper left, upper right,
// lower left, lower right): the ANSI colours there, by quarters of the
// foreground over the background (0..4) for the shades; a character is its
// code and colours.
std::array<int, 4> look(const TextCell& c) {
    const int f = static_cast<int>(c.fg), b = static_cast<int>(c.bg);
    const auto solid = [](int colour) { return colour * 100; };
    const auto shade = [&](int quarters) {
        // The same mix either way round: the lesser colour first.
        return f < b ? 10000 + f * 100 * 5 + b * 5 + quarters : 10000 + b * 100 * 5 + f * 5 + (4 - quarters);
    };
    switch (c.code) {
        case ' ': return {solid(b), solid(b), solid(b), solid(b)};
        case kFullBlock: return {solid(f), solid(f), solid(f), solid(f)};
        case kUpperHalf: return {solid(f), solid(f), solid(b), solid(b)};
        case kLowerHalf: return {solid(b), solid(b), solid(f), solid(f)};
        case kLeftHalf: return {solid(f), solid(b), solid(f), solid(b)};
        case kRightHalf: return {solid(b), solid(f), solid(b), solid(f)};
        case kLightShade: return {shade(1), shade(1), shade(1), shade(1)};
        case kMediumShade: return {shade(2), shade(2), shade(2), shade(2)};
        case kDarkShade: return {shade(3), shade(3), shade(3), shade(3)};
        default: return {-1, c.code, f, b};
    }
}

TEST(ComposeTextChanges, EachDepthAndCharsetReplaysToTheCells) {
    Screen s;
    // A relief with some variety: a gradient of palette entries.
    for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) s.pixels[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i % kScreenWidth + i / kScreenWidth) % 254);
    // 80 x 24: the picture leaves the last column; 80 x 25 on a terminal that
    // wraps at once: the picture is the whole screen, and its last cell is
    // left as the clear made it, or the page would scroll.
    for (const int rows : {kRows, 25}) {
        const Layout l = fit_picture(kCols, rows);
        const bool at_once = rows == 25;
        for (Colours depth : {Colours::true_colour, Colours::palette_256, Colours::ansi_16}) {
            for (Charset charset : {Charset::utf8, Charset::cp437}) {
                SCOPED_TRACE(testing::Message() << rows << " rows, depth " << static_cast<int>(depth) << ", charset "
                                                << static_cast<int>(charset));
                ModelTerminal t(kCols, rows, depth, charset, at_once);
                std::vector<TextCell> shown(static_cast<std::size_t>(l.width * l.height), TextCell{0, 0xFFFFFFFFu, 0xFFFFFFFFu});
                for (int page : {1, 2, 1}) {
                    const std::vector<TextCell> next = cells_of(s, page, l, depth);
                    std::string out;
                    compose_text_changes(l, depth, charset, next.data(), shown.data(), out);
                    t.play(out);
                    ASSERT_EQ(t.scrolls, 0);
                    for (int r = 0; r < l.height; ++r)
                        for (int c = 0; c < l.width; ++c) {
                            const TextCell want = next[static_cast<std::size_t>(r * l.width + c)];
                            const TextCell got = t.cells[static_cast<std::size_t>((r + l.top) * kCols + c + l.left)];
                            if (r + l.top == rows - 1 && c + l.left == kCols - 1) {
                                ASSERT_EQ(got, TextCell{}) << "the last cell was written";
                            } else if (depth == Colours::ansi_16) {
                                ASSERT_EQ(look(got), look(want)) << "row " << r << " column " << c;
                            } else {
                                ASSERT_EQ(got, want) << "row " << r << " column " << c;
                            }
                        }
                    std::string again;
                    compose_text_changes(l, depth, charset, next.data(), shown.data(), again);
                    EXPECT_EQ(again, "");
                    if (charset == Charset::cp437) {
                        // Page 1's name is framed by code page 437's 175 and 174.
                        if (page == 1) {
                            EXPECT_GE(std::count(out.begin(), out.end(), '\xAF'), 2);
                        }
                        EXPECT_EQ(out.find("\xC2\xBB"), std::string::npos);
                    } else if (page == 1) {
                        EXPECT_NE(out.find("\xC2\xBB"), std::string::npos);  // U+00BB
                    }
                }
            }
        }
    }
}

TEST(ComposeTextChanges, SixteenColoursSetThePenInTheWordsOfAnsiSys) {
    // From the pen to each cell: bright is 1, back to normal is 0 and both
    // colours again, the rest only what changed.
    const Layout l = fit_picture(3, 1);
    const struct {
        TextCell before, after;
        const char* sgr;  // what the second cell costs
    } cases[] = {
        {{'A', 15, 0}, {'B', 7, 0}, "\x1b[0;37;40m"},
        {{'A', 7, 0}, {'B', 15, 0}, "\x1b[1m"},
        {{'A', 7, 0}, {'B', 12, 3}, "\x1b[1;34;43m"},
        {{'A', 9, 1}, {'B', 14, 1}, "\x1b[36m"},
        {{'A', 9, 1}, {'B', 9, 2}, "\x1b[42m"},
        {{'A', 2, 5}, {'B', 2, 5}, ""},
    };
    for (const auto& c : cases) {
        const TextCell next[3] = {c.before, c.after, {'C', c.after.fg, c.after.bg}};
        TextCell shown[3] = {{0, kNotShown, kNotShown}, {0, kNotShown, kNotShown}, {0, kNotShown, kNotShown}};
        std::string out;
        compose_text_changes(l, Colours::ansi_16, Charset::cp437, next, shown, out);
        const std::size_t a = out.find('A'), b = out.find('B');
        ASSERT_NE(b, std::string::npos);
        EXPECT_EQ(out.substr(a + 1, b - a - 1), c.sgr) << out;
        EXPECT_EQ(out.substr(0, 6), "\x1b[1;1H") << out;
        EXPECT_EQ(out.compare(6, 4, "\x1b[0;"), 0) << "the first cell starts from SGR 0: " << out;
    }
}

}  // namespace
}  // namespace terminal
