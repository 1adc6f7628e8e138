// The one printer: every picture's cells, replayed on the model terminal of
// model_terminal.h, in each colour depth and character set; the bytes of a
// cell placed and coloured by hand; the 16 colours' pen in ANSI.SYS's words.
#include "terminal/printer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "terminal/tests/model_terminal.h"
#include "terminal/text_picture.h"

namespace terminal {
namespace {

// A screen with some variety: a gradient of palette entries, colours[e] a
// grey of level e.
struct Screen {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kScreenWidth * kScreenHeight);
    std::uint32_t colours[256] = {};
    Screen() {
        for (int e = 0; e < 256; ++e) colours[e] = static_cast<std::uint32_t>(e) * 0x010101u;
        colours[254] = 0x414141;
        colours[255] = 0xFFFFFF;
        for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) {
            pixels[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i % kScreenWidth + i / kScreenWidth) % 254);
        }
    }
};

// The cells of each picture the printer prints: the text rendition of page
// `page`, or the half blocks of the screen reduced to the layout.
enum class Picture { text, blocks };
std::vector<Cell> cells_of(const Screen& s, Picture picture, int page, const Layout& l, Colours depth) {
    std::vector<Cell> cells(static_cast<std::size_t>(l.width * l.height));
    if (picture == Picture::text) {
        make_text_cells(s.pixels.data(), s.colours, intro::text_page(page), l, depth, cells.data());
    } else {
        std::vector<std::uint32_t> pixels(cells.size() * 2);
        reduce_picture(s.pixels.data(), s.colours, l.width, 2 * l.height, pixels.data());
        make_block_cells(pixels.data(), l, depth, cells.data());
    }
    return cells;
}

// Every picture in every depth and charset, replayed on the model terminal:
// what reaches the screen is the cells (in 16 colours, cells that look
// alike). At 80 x 24 the picture leaves the last column; at 80 x 25, on a
// terminal that wraps at once, it is the whole screen, and its last cell is
// left as the clear made it, or the page would scroll.
TEST(Printer, EachPictureDepthAndCharsetReplaysToTheCells) {
    const Screen s;
    constexpr int kCols = 80;
    for (const Picture picture : {Picture::text, Picture::blocks})
    for (const int rows : {24, 25}) {
        const Layout l = fit_picture(kCols, rows);
        const bool at_once = rows == 25;
        for (Colours depth : {Colours::true_colour, Colours::palette_256, Colours::ansi_16}) {
            for (Charset charset : {Charset::utf8, Charset::cp437}) {
                SCOPED_TRACE(testing::Message() << (picture == Picture::text ? "text, " : "blocks, ") << rows
                                                << " rows, depth " << static_cast<int>(depth) << ", charset "
                                                << static_cast<int>(charset));
                ModelTerminal t(kCols, rows, depth, charset, at_once);
                std::vector<Cell> next, shown;
                start_cells(l, next, shown);
                for (int page : {1, 2, 1}) {
                    next = cells_of(s, picture, page, l, depth);
                    std::string out;
                    print_changes(l, depth, charset, next.data(), shown.data(), out);
                    t.play(out);
                    ASSERT_EQ(t.scrolls, 0);
                    for (int r = 0; r < l.height; ++r)
                        for (int c = 0; c < l.width; ++c) {
                            const Cell want = next[static_cast<std::size_t>(r * l.width + c)];
                            const Cell got = t.cells[static_cast<std::size_t>((r + l.top) * kCols + c + l.left)];
                            if (r + l.top == rows - 1 && c + l.left == kCols - 1) {
                                ASSERT_EQ(got, Cell{}) << "the last cell was written";
                            } else if (depth == Colours::ansi_16) {
                                ASSERT_EQ(look(got), look(want)) << "row " << r << " column " << c;
                            } else {
                                ASSERT_EQ(got, want) << "row " << r << " column " << c;
                            }
                        }
                    std::string again;
                    print_changes(l, depth, charset, next.data(), shown.data(), again);
                    EXPECT_EQ(again, "");
                    if (picture == Picture::blocks) continue;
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

// Runs of changed cells in a picture that reaches the terminal's right and
// bottom edges, frame after frame: each replays exactly.
TEST(Printer, RunsOfChangesReplayExactly) {
    const Layout l{3, 3, 9, 4, 12, 7};
    for (Colours mode : {Colours::true_colour, Colours::palette_256}) {
        std::mt19937 random(7);
        const std::uint32_t palette[] = {0x000000, 0xFFFFFF, 0x123456, 0xFEDCBA};
        auto colour = [&] {
            const std::uint32_t c = palette[random() % 4];
            return mode == Colours::true_colour ? c : 16 + c % 240;
        };
        ModelTerminal t(12, 7, mode, Charset::utf8);
        std::vector<Cell> frame, shown;
        start_cells(l, frame, shown);
        for (auto& c : frame) c = Cell{kUpperHalf, colour(), colour()};
        for (int n = 0; n < 30; ++n) {
            std::string out;
            print_changes(l, mode, Charset::utf8, frame.data(), shown.data(), out);
            t.play(out);
            for (int r = 0; r < t.rows; ++r)
                for (int c = 0; c < t.cols; ++c) {
                    // The terminal's last cell is never written: it stays as cleared.
                    const bool corner = r == l.rows - 1 && c == l.cols - 1;
                    const bool inside =
                        !corner && r >= l.top && r < l.top + l.height && c >= l.left && c < l.left + l.width;
                    const Cell want = inside ? frame[static_cast<std::size_t>((r - l.top) * l.width + c - l.left)] : Cell{};
                    ASSERT_EQ(t.cells[static_cast<std::size_t>(r * t.cols + c)], want) << "row " << r << " column " << c;
                }
            for (std::size_t at = 0; at < frame.size(); ++at) {
                if (random() % 4 == 0) {
                    const Cell c{kUpperHalf, colour(), colour()};
                    for (std::size_t k = at; k < frame.size() && k < at + random() % 5; ++k) frame[k] = c;
                }
            }
        }
    }
}

TEST(Printer, OneChangedCellIsPlacedAndColouredOnce) {
    const Layout l{10, 4, 5, 3};
    std::vector<Cell> shown(15, Cell{kUpperHalf, 0, 0}), frame = shown;
    frame[1 * 5 + 2] = Cell{kUpperHalf, 0xFF0000, 0x000080};  // picture row 1, column 2
    std::string out;
    print_changes(l, Colours::true_colour, Charset::utf8, frame.data(), shown.data(), out);
    EXPECT_EQ(out, "\x1b[6;13H\x1b[38;2;255;0;0;48;2;0;0;128m\xe2\x96\x80");

    frame[1 * 5 + 2] = Cell{kUpperHalf, 196, 16};
    out.clear();
    print_changes(l, Colours::palette_256, Charset::utf8, frame.data(), shown.data(), out);
    EXPECT_EQ(out, "\x1b[6;13H\x1b[38;5;196;48;5;16m\xe2\x96\x80");
}

TEST(Printer, ARunOfOneColourIsColouredOnce) {
    // Row 0: cells 0-4 change to one colour, 5-6 stay, 7 changes to the same
    // colour; row 1: its first cell takes a new background only.
    const Layout l{0, 0, 8, 2};
    std::vector<Cell> shown(16, Cell{kUpperHalf, 0, 0}), frame = shown;
    for (int i : {0, 1, 2, 3, 4, 7}) frame[static_cast<std::size_t>(i)] = Cell{kUpperHalf, 0xFFFFFF, 0x414141};
    frame[8] = Cell{kUpperHalf, 0xFFFFFF, 0x000000};
    std::string out;
    print_changes(l, Colours::true_colour, Charset::utf8, frame.data(), shown.data(), out);
    const std::string block = "\xe2\x96\x80";
    EXPECT_EQ(out, "\x1b[1;1H\x1b[38;2;255;255;255;48;2;65;65;65m" + block + block + block + block + block +
                       "\x1b[2C" + block + "\x1b[2;1H\x1b[48;2;0;0;0m" + block);
}

// Where up to three unchanged cells lie between two changed ones on a row,
// writing them again in the pen's colours, or in the next cell's once the
// pen is set to them, is shorter than moving over them (CSI C, CSI n C):
// then they are written again, in a form that looks the same.
TEST(Printer, AFewUnchangedCellsAreWrittenAgainWhereThatIsShorter) {
    const Layout l{0, 0, 9, 1};
    const Cell black{' ', 7, 0}, green{' ', 7, 2}, blue_block{kFullBlock, 4, 0};
    struct Case {
        const char* what;
        std::vector<Cell> shown, next;
        Charset charset;
        std::string bytes;
    };
    const std::string start = "\x1b[1;1H\x1b[0;34;40m\xdb";
    const Case cases[] = {
        {"a black space, in the pen",
         {black, black, black, black, black, black, black, black, black},
         {blue_block, black, blue_block, black, black, black, black, black, black},
         Charset::cp437,
         start + " \xdb"},
        {"green, as a full block once the pen is green on black",
         {black, green, black, black, black, black, black, black, black},
         {blue_block, green, Cell{kFullBlock, 2, 1}, black, black, black, black, black, black},
         Charset::cp437,
         start + "\x1b[32m\xdb\xdb"},
        {"four cells: moved over",
         {black, black, black, black, black, black, black, black, black},
         {blue_block, black, black, black, black, blue_block, black, black, black},
         Charset::cp437,
         start + "\x1b[4C\xdb"},
        {"UTF-8, where a block is three bytes: moved over",
         {black, Cell{kFullBlock, 4, 0}, black, black, black, black, black, black, black},
         {blue_block, Cell{kFullBlock, 4, 0}, blue_block, black, black, black, black, black, black},
         Charset::utf8,
         "\x1b[1;1H\x1b[0;34;40m\xe2\x96\x88\x1b[C\xe2\x96\x88"},
    };
    for (const Case& c : cases) {
        std::vector<Cell> shown = c.shown;
        std::string out;
        print_changes(l, Colours::ansi_16, c.charset, c.next.data(), shown.data(), out);
        EXPECT_EQ(out, c.bytes) << c.what;
        // Played over the cells before, they show the cells after.
        ModelTerminal t(10, 2, Colours::ansi_16, c.charset);
        std::vector<Cell> unknown(9, Cell{0, kNotShown, kNotShown});
        std::string all;
        print_changes(l, Colours::ansi_16, c.charset, c.shown.data(), unknown.data(), all);
        print_changes(l, Colours::ansi_16, c.charset, c.next.data(), unknown.data(), all);
        t.play(all);
        for (std::size_t k = 0; k < c.next.size(); ++k) EXPECT_EQ(look(t.cells[k]), look(c.next[k])) << c.what << " " << k;
    }
}

TEST(Printer, SixteenColoursSetThePenInTheWordsOfAnsiSys) {
    // From the pen to each cell: bright is 1, back to normal is 0 and both
    // colours again, the rest only what changed.
    const Layout l = fit_picture(3, 1);
    const struct {
        Cell before, after;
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
        const Cell next[3] = {c.before, c.after, {'C', c.after.fg, c.after.bg}};
        Cell shown[3] = {{0, kNotShown, kNotShown}, {0, kNotShown, kNotShown}, {0, kNotShown, kNotShown}};
        std::string out;
        print_changes(l, Colours::ansi_16, Charset::cp437, next, shown, out);
        const std::size_t a = out.find('A'), b = out.find('B');
        ASSERT_NE(b, std::string::npos);
        EXPECT_EQ(out.substr(a + 1, b - a - 1), c.sgr) << out;
        EXPECT_EQ(out.substr(0, 6), "\x1b[1;1H") << out;
        EXPECT_EQ(out.compare(6, 4, "\x1b[0;"), 0) << "the first cell starts from SGR 0: " << out;
    }
}

}  // namespace
}  // namespace terminal
