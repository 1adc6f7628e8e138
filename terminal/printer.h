// terminal/printer.h - the one printer: a picture of terminal cells as the
// bytes that bring a terminal to it.
//
// Every picture of cells (the half blocks in any colours, the text
// rendition, the capture tool's .ans) is a grid of Cells: a code page 437
// code and two colours. The terminal keeps what it was sent; the printer
// keeps a copy (`shown`) and sends only the cells that differ, in the
// colours the terminal takes and its character set:
//
//   colours   set only where they change from the cell before: 38;2;R;G;B
//             and 48;2;R;G;B, 38;5;N and 48;5;N, or in the 16 ANSI colours
//             the words that ANSI.SYS and every ANSI-BBS terminal know, SGR 0,
//             1, 5 (a bright background, with iCE colours), 30-37 and 40-47
//             (a normal colour after a bright one is 0 and both colours
//             again, never 22 or 25); a 16-colour relief cell goes
//             out in whichever of its look-alike forms changes the fewest
//             colours (a space as a full block of its background, a shade of
//             f over b as the opposite shade of b over f, ...)
//   cursor    placed only where a run of changed cells starts (CSI n C on the
//             same row, CSI row;col H otherwise), unless the few unchanged
//             cells before it take fewer bytes written again in the pen's
//             colours; nothing is assumed of the terminal's colours or
//             cursor, so a frame can follow any other
//   wrapping  nothing relies on autowrap being off (CSI ?7 l, which some
//             terminals ignore): after the picture's last column the next
//             run is placed anew, and the terminal's own last cell (bottom
//             right, Layout::cols and rows) is never written, since a terminal
//             that wraps as soon as its last column is written (CTerm,
//             ANSI.SYS and the terminals made after it) would scroll the
//             page; that cell keeps the black of the screen's clear
//   characters UTF-8, or code page 437 bytes for terminals (as on a bulletin
//             board) that are not UTF-8; a code below 32 or 127 is a
//             control byte in code page 437 and goes out as '?' there
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "terminal/picture.h"

namespace terminal {

// The colours a terminal takes: 24-bit, the 256-colour palette, or the 16
// ANSI colours.
enum class Colours { true_colour, palette_256, ansi_16 };

// How characters are sent: UTF-8, or code page 437 bytes.
enum class Charset { utf8, cp437 };

// One cell: the code page 437 code it shows and its two colours, each
// 0xRRGGBB, a 256-colour palette entry or an ANSI colour (0..15; 0..7 for
// the background but with iCE colours), by the Colours in use.
struct Cell {
    std::uint8_t code = 0;
    std::uint32_t fg = 0;
    std::uint32_t bg = 0;
    bool operator==(const Cell&) const = default;
};

// Code page 437 codes of the characters that draw the relief.
inline constexpr std::uint8_t kUpperHalf = 0xDF;
inline constexpr std::uint8_t kLowerHalf = 0xDC;
inline constexpr std::uint8_t kLightShade = 0xB0;   // a quarter foreground
inline constexpr std::uint8_t kMediumShade = 0xB1;  // half
inline constexpr std::uint8_t kDarkShade = 0xB2;    // three quarters
inline constexpr std::uint8_t kFullBlock = 0xDB;
inline constexpr std::uint8_t kLeftHalf = 0xDD;
inline constexpr std::uint8_t kRightHalf = 0xDE;

// A colour no terminal was sent: `shown` filled with it redraws every cell.
inline constexpr std::uint32_t kNotShown = 0xFFFFFFFFu;

// The decimal digits of `n`, appended.
void append_number(std::string& out, std::uint32_t n);

// The SGR parameters that set the foreground (or the background) to
// `colour` in `colours`: 38;2;R;G;B / 48;2;R;G;B, 38;5;N / 48;5;N, or in the
// 16 ANSI colours 3N and 4N (N = colour & 7: the brightness, SGR 1 and 0, is
// the printer's).
void append_colour(std::string& out, bool foreground, std::uint32_t colour, Colours colours);

// Where the cursor stands while the changes of a frame are written: a run of
// changed cells is placed once, with CSI n C on the same row or CSI row;col H
// elsewhere. Unknown until first placed.
class Cursor {
public:
    // Appends what moves the cursor to (row, col), 0-based, if it is not there.
    void move_to(int row, int col, std::string& out);
    // A cell was written at (row, col); after `last` (the picture's last
    // column, perhaps the terminal's edge) the cursor may stay put, so the
    // next run is placed anew.
    void wrote(int row, int col, bool last);
    // Where the cursor is; -1 where it is not known.
    int row() const { return row_; }
    int col() const { return col_; }

private:
    int row_ = -1, col_ = -1;
};

// Whether (row, col) is the terminal's last cell, which is never written.
inline bool is_last_cell(const Layout& layout, int row, int col) {
    return row == layout.rows - 1 && col == layout.cols - 1;
}

// Appends to `out` the bytes that change the terminal from `shown` to `next`
// (both layout.width x layout.height cells, row by row), and copies next to
// shown; nothing when they are equal.
void print_changes(const Layout& layout, Colours depth, Charset charset, const Cell* next, Cell* shown,
                   std::string& out);

// Sizes `next` and `shown` to the layout's cells, none of them on the screen
// (kNotShown colours), so that the next print_changes sends every cell: the
// rule after the screen was cleared.
void start_cells(const Layout& layout, std::vector<Cell>& next, std::vector<Cell>& shown);

// A picture of cells on a terminal: where it stands, the colours and the
// character set it is sent in, the cells chosen for the next frame and those
// the terminal shows. What every picture that prints cells keeps.
struct CellScreen {
    Layout layout;
    Colours colours = Colours::palette_256;
    Charset charset = Charset::utf8;
    std::vector<Cell> next, shown;

    // Lays the cells out anew, none of them shown (start_cells).
    void start(const Layout& at, Colours depth, Charset set) {
        layout = at;
        colours = depth;
        charset = set;
        start_cells(layout, next, shown);
    }
    // Appends what brings the terminal from `shown` to `next` (print_changes).
    void print(std::string& out) { print_changes(layout, colours, charset, next.data(), shown.data(), out); }
};

}  // namespace terminal
