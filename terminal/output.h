// terminal/output.h - the bytes that bring a terminal to a new frame.
//
// The terminal keeps what it was sent; this keeps a copy (`shown`) and sends
// only the cells that differ, each as the upper half block U+2580 with its
// upper pixel as foreground and its lower pixel as background. A cell is an
// ordered pair of colours: 0xRRGGBB in true colour, a palette entry (16..255)
// in 256-colour terminals.
//
// Coalescing: colours are set only when they change from the cell before, so
// a run of one colour costs one colour sequence and then three bytes a cell;
// the cursor is placed only where a run of changed cells starts (CSI n C on
// the same row, CSI row;col H otherwise). Each call assumes nothing of the
// terminal's colour or cursor state, so a frame can follow any other.
//
// Nothing relies on autowrap being off (CSI ?7 l, which some terminals
// ignore): after the picture's last column the next run is placed anew, and
// the terminal's own last cell (bottom right, Layout::cols and rows) is never
// written, since a terminal that wraps as soon as its last column is written
// (CTerm, ANSI.SYS and the terminals made after it) would scroll the page.
// That cell keeps the black of the screen's clear.
#pragma once

#include <cstdint>
#include <string>

#include "terminal/picture.h"

namespace terminal {

// The colours a terminal takes: 24-bit, the 256-colour palette, or the 16
// ANSI colours. The cells here are made in the first two; in 16 colours
// the half blocks are text cells (text_picture.h), which can also be sent
// as code page 437 bytes.
enum class Colours { true_colour, palette_256, ansi_16 };

// How characters are sent: UTF-8, or code page 437 bytes for terminals (as
// on a bulletin board) that are not UTF-8.
enum class Charset { utf8, cp437 };

struct Cell {
    std::uint32_t upper;
    std::uint32_t lower;
    bool operator==(const Cell&) const = default;
};

// The decimal digits of `n`, appended.
void append_number(std::string& out, std::uint32_t n);

// The SGR parameters that set the foreground (or the background) to
// `colour` in `colours`: 38;2;R;G;B / 48;2;R;G;B, 38;5;N / 48;5;N, or in the
// 16 ANSI colours 3N and 4N (N = colour & 7: the brightness, SGR 1 and 0, is
// the printer's, text_picture.h).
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

private:
    int row_ = -1, col_ = -1;
};

// Whether (row, col) is the terminal's last cell, which is never written.
inline bool is_last_cell(const Layout& layout, int row, int col) {
    return row == layout.rows - 1 && col == layout.cols - 1;
}

// A colour no terminal was sent: `shown` filled with it redraws every cell.
inline constexpr std::uint32_t kNotShown = 0xFFFFFFFFu;

// The layout.width x layout.height cells of a reduced picture (2 * height
// rows of width colours, 0xRRGGBB), in the given colours.
void make_cells(const std::uint32_t* pixels, const Layout& layout, Colours colours, Cell* cells);

// Appends to `out` the bytes that change the picture from `shown` to `next`
// (both layout.width x layout.height, row by row) and copies next to shown.
// Nothing is appended when they are equal.
void compose_changes(const Layout& layout, Colours colours, const Cell* next, Cell* shown,
                     std::string& out);

}  // namespace terminal
