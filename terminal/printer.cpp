#include "terminal/printer.h"

#include <charconv>

#include "platform/shared/cp437.h"

namespace terminal {
namespace {

void append_code(std::string& out, std::uint8_t code, Charset charset) {
    if (charset == Charset::cp437) {
        out += code < 0x20 || code == 0x7F ? '?' : static_cast<char>(code);
        return;
    }
    char bytes[4];
    out.append(bytes, static_cast<std::size_t>(cp437::put_utf8(cp437::to_unicode(code), bytes)));
}

// Appends the SGR that changes the pen from (pen_fg, pen_bg) (unknown
// unless `known`) to (fg, bg) in the 16 colours, in the words that ANSI.SYS
// and every ANSI-BBS terminal know: 0, 1, 5, 30-37 and 40-47. A bright
// foreground is 1 with 3N, a bright background (iCE colours) 5 with 4N;
// back to a normal one is 0, which resets both colours, and then both
// again. Nothing when the pen is that already.
void append_pen_16(std::string& out, bool known, std::uint32_t pen_fg, std::uint32_t pen_bg, std::uint32_t fg,
                   std::uint32_t bg) {
    const bool reset = !known || (pen_fg >= 8 && fg < 8) || (pen_bg >= 8 && bg < 8);
    if (!reset && fg == pen_fg && bg == pen_bg) return;
    static constexpr const char* kForeground[8] = {"30", "31", "32", "33", "34", "35", "36", "37"};
    static constexpr const char* kBackground[8] = {"40", "41", "42", "43", "44", "45", "46", "47"};
    out += "\x1b[";
    const std::size_t start = out.size();
    const auto add = [&](const char* code) {
        if (out.size() > start) out += ';';
        out += code;
    };
    if (reset) add("0");
    if (fg >= 8 && (reset || pen_fg < 8)) add("1");
    if (bg >= 8 && (reset || pen_bg < 8)) add("5");
    if (reset || (fg & 7) != (pen_fg & 7)) add(kForeground[fg & 7]);
    if (reset || (bg & 7) != (pen_bg & 7)) add(kBackground[bg & 7]);
    out += 'm';
}

// A 16-colour cell as it looks the same with other colours set: a space
// is a full block of its background, a left or right half block the other
// one with its colours swapped, a shade of f over b the opposite shade of b
// over f (the medium shade itself), where the foreground is one of the 8
// that can be a background. (The upper and lower half blocks are not halves
// in the PC's 8 x 16 font: the upper one is 7 rows, the lower one 9.) Of
// these, the one that needs the fewest of the pen's colours changed; a
// character stays as it is.
Cell nearest_form(const Cell& c, std::uint32_t pen_fg, std::uint32_t pen_bg) {
    const auto changes = [&](const Cell& f) { return (f.fg != pen_fg) + (f.bg != pen_bg); };
    Cell other = c;
    switch (c.code) {
        case ' ':
            if (c.bg == pen_bg) return Cell{' ', pen_fg, pen_bg};
            if (c.bg == pen_fg) return Cell{kFullBlock, pen_fg, pen_bg};
            return Cell{' ', pen_fg, c.bg};
        case kFullBlock:
            if (c.fg == pen_fg) return Cell{kFullBlock, pen_fg, pen_bg};
            if (c.fg == pen_bg) return Cell{' ', pen_fg, pen_bg};
            return Cell{kFullBlock, c.fg, pen_bg};
        case kLeftHalf: other.code = kRightHalf; break;
        case kRightHalf: other.code = kLeftHalf; break;
        case kLightShade: other.code = kDarkShade; break;
        case kMediumShade: break;
        case kDarkShade: other.code = kLightShade; break;
        default: return c;
    }
    if (c.fg >= 8) return c;
    other.fg = c.bg;
    other.bg = c.fg;
    return changes(other) < changes(c) ? other : c;
}

// The bytes of code `code` in `charset`.
int code_bytes(std::uint8_t code, Charset charset) {
    if (charset == Charset::cp437) return 1;
    char bytes[4];
    return cp437::put_utf8(cp437::to_unicode(code), bytes);
}

// Appends the SGR that sets the pen, (pen_fg, pen_bg) unless not `known`, to
// (fg, bg), and makes it so; nothing when it is that already.
// (Inlined: it is on every changed cell's way.)
[[gnu::always_inline]] inline void append_pen(std::string& out, Colours depth, bool& known, std::uint32_t& pen_fg,
                                              std::uint32_t& pen_bg, std::uint32_t fg, std::uint32_t bg) {
    if (depth == Colours::ansi_16) {
        append_pen_16(out, known, pen_fg, pen_bg, fg, bg);
    } else if (!known || fg != pen_fg || bg != pen_bg) {
        const bool set_fg = !known || fg != pen_fg;
        const bool set_bg = !known || bg != pen_bg;
        out += "\x1b[";
        if (set_fg) append_colour(out, true, fg, depth);
        if (set_fg && set_bg) out += ';';
        if (set_bg) append_colour(out, false, bg, depth);
        out += 'm';
    }
    known = true;
    pen_fg = fg;
    pen_bg = bg;
}

// The `gap` (1 to 3) unchanged cells of screen row `row` from column `from`,
// in the forms that colours (fg, bg) draw them in (one of their look-alike
// forms in the 16 colours), into `forms`: their bytes written again, or -1
// where one of them cannot be drawn in those colours or moving over them
// (CSI C, CSI n C) takes no more bytes.
int gap_bytes(const Layout& layout, Colours depth, Charset charset, const Cell* shown, int row, int from, int gap,
              std::uint32_t fg, std::uint32_t bg, Cell forms[3]) {
    const int moving = gap == 1 ? 3 : 4;
    int bytes = 0;
    for (int k = 0; k < gap; ++k) {
        const std::size_t at = static_cast<std::size_t>((row - layout.top) * layout.width + from + k - layout.left);
        forms[k] = depth == Colours::ansi_16 ? nearest_form(shown[at], fg, bg) : shown[at];
        if (forms[k].fg != fg || forms[k].bg != bg) return -1;
        bytes += code_bytes(forms[k].code, charset);
    }
    return bytes < moving ? bytes : -1;
}

}  // namespace


void append_number(std::string& out, std::uint32_t n) {
    char digits[10];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

void Cursor::move_to(int row, int col, std::string& out) {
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


void print_changes(const Layout& layout, Colours depth, Charset charset, const Cell* next,
                          Cell* shown, std::string& out) {
    Cursor cursor;
    bool pen_known = false;
    std::uint32_t pen_fg = 0, pen_bg = 0;
    Cell forms[3];  // the unchanged cells before a changed one, written again
    for (int r = 0; r < layout.height; ++r) {
        for (int i = 0; i < layout.width; ++i) {
            const std::size_t at = static_cast<std::size_t>(r * layout.width + i);
            Cell c = next[at];
            const int row = layout.top + r, col = layout.left + i;
            if (c == shown[at] || is_last_cell(layout, row, col)) continue;
            shown[at] = c;
            // In 16 colours, the form of the cell that keeps most of the pen.
            if (depth == Colours::ansi_16 && pen_known) c = nearest_form(c, pen_fg, pen_bg);

            // The cursor moved to the cell, or over the few unchanged cells
            // before it by writing them again: in the pen's colours, or else
            // in the cell's own once the pen is set to them.
            const int from = cursor.col(), gap = cursor.row() == row ? col - from : 0;
            int gap_length = -1;
            bool set_first = false;
            if (pen_known && gap >= 1 && gap <= 3) {
                gap_length = gap_bytes(layout, depth, charset, shown, row, from, gap, pen_fg, pen_bg, forms);
                if (gap_length < 0 && (c.fg != pen_fg || c.bg != pen_bg)) {
                    gap_length = gap_bytes(layout, depth, charset, shown, row, from, gap, c.fg, c.bg, forms);
                    set_first = gap_length >= 0;
                }
            }
            if (set_first) append_pen(out, depth, pen_known, pen_fg, pen_bg, c.fg, c.bg);
            if (gap_length >= 0) {
                for (int k = 0; k < gap; ++k) append_code(out, forms[k].code, charset);
                cursor.wrote(row, col - 1, false);
            } else {
                cursor.move_to(row, col, out);
            }
            append_pen(out, depth, pen_known, pen_fg, pen_bg, c.fg, c.bg);
            append_code(out, c.code, charset);
            cursor.wrote(row, col, i + 1 == layout.width);
        }
    }
}

void start_cells(const Layout& layout, std::vector<Cell>& next, std::vector<Cell>& shown) {
    const auto cells = static_cast<std::size_t>(layout.width * layout.height);
    next.assign(cells, Cell{});
    shown.assign(cells, Cell{0, kNotShown, kNotShown});
}

}  // namespace terminal
