/*
 * Writes the escape sequences that turn the picture shown into the next one. make_cells pairs
 * pixel rows into cells; compose_changes compares cells with the copy of what was sent, and moves
 * the cursor, sets colours and prints only where they differ. The caller has to keep that copy
 * between frames, as it is both read and updated here.
 */
#include "terminal/output.h"

#include <charconv>

namespace terminal {

// Ten digits hold the largest value, 4294967295, so to_chars cannot run out of room.
void append_number(std::string& out, std::uint32_t n) {
    char digits[10];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

void Cursor::move_to(int row, int col, std::string& out) {
    // From column 3 to 7 on one row this writes CSI 4 C; a single step leaves the number out, as 1
    // is the default. Moving left, or from the unknown place (row -1), takes the absolute form,
    // which counts from 1.
    if (row == row_ && col > col_) {
        out += "\x1b[";
        if (col - col_ > 1) append_number(out, static_cast<std::uint32_t>(col - col_));
        out += 'C';
    } else if (row != row_ || col != col_) {
        out += "\x1b[";
        append_number(out, static_cast<std::uint32_t>(row + 1));
        out += ';';
        append_number(out, static_cast<std::uint32_t>(col + 1));
        out += 'H';
    }
    row_ = row;
    col_ = col;
}

void Cursor::wrote(int row, int col, bool last) {
    row_ = last ? -1 : row;
    col_ = last ? -1 : col + 1;
}

void append_colour(std::string& out, bool foreground, std::uint32_t colour, Colours depth) {
    switch (depth) {
        case Colours::true_colour:
            out += foreground ? "38;2;" : "48;2;";
            append_number(out, colour >> 16 & 0xFF);
            out += ';';
            append_number(out, colour >> 8 & 0xFF);
            out += ';';
            append_number(out, colour & 0xFF);
            return;
        case Colours::palette_256:
            out += foreground ? "38;5;" : "48;5;";
            append_number(out, colour);
            return;
        case Colours::ansi_16:
            out += foreground ? '3' : '4';
            append_number(out, colour & 7);
            return;
    }
}

void make_cells(const std::uint32_t* pixels, const Layout& layout, Colours colours, Cell* cells) {
    const int w = layout.width;
    for (int r = 0; r < layout.height; ++r) {
        // Cell row r takes pixel rows 2r and 2r + 1, so `pixels` must hold 2 * height rows.
        const std::uint32_t* upper = pixels + 2 * r * w;
        const std::uint32_t* lower = upper + w;
        for (int i = 0; i < w; ++i) {
            Cell c{upper[i], lower[i]};
            if (colours == Colours::palette_256) {
                c.upper = static_cast<std::uint32_t>(nearest_256(c.upper));
                c.lower = static_cast<std::uint32_t>(nearest_256(c.lower));
            }
            *cells++ = c;
        }
    }
}

void compose_changes(const Layout& layout, Colours colours, const Cell* next, Cell* shown,
                     std::string& out) {
    Cursor cursor;
    // kNotShown equals no real colour, so the first cell written sets both colours, whatever the
    // terminal had before.
    Cell pen{kNotShown, kNotShown};  // the colours last set
    for (int r = 0; r < layout.height; ++r) {
        for (int i = 0; i < layout.width; ++i) {
            const std::size_t at = static_cast<std::size_t>(r * layout.width + i);
            const Cell c = next[at];
            const int row = layout.top + r, col = layout.left + i;
            // The terminal's last cell is skipped before the copy to `shown`, which thus records
            // only what was really sent.
            if (c == shown[at] || is_last_cell(layout, row, col)) continue;
            shown[at] = c;

            cursor.move_to(row, col, out);
            if (c.upper != pen.upper || c.lower != pen.lower) {
                out += "\x1b[";
                if (c.upper != pen.upper) append_colour(out, true, c.upper, colours);
                if (c.upper != pen.upper && c.lower != pen.lower) out += ';';
                if (c.lower != pen.lower) append_colour(out, false, c.lower, colours);
                out += 'm';
                pen = c;
            }
            out += "\xe2\x96\x80";  // U+2580 upper half block
            cursor.wrote(row, col, i + 1 == layout.width);
        }
    }
}

}  // namespace terminal
