#include "platform/desktop/terminal/text_picture.h"

#include <array>
#include <vector>

#include "platform/shared/cp437.h"

namespace terminal {
namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr int kWhite256 = 231;  // the cube's (255, 255, 255)
constexpr int kBrightWhite16 = 15;

// Sums of the relief pixels of a box.
struct Sum {
    std::uint32_t r = 0, g = 0, b = 0, n = 0;
    void add(std::uint32_t c) {
        r += c >> 16 & 0xFF;
        g += c >> 8 & 0xFF;
        b += c & 0xFF;
        ++n;
    }
    void add(const Sum& s) {
        r += s.r;
        g += s.g;
        b += s.b;
        n += s.n;
    }
    std::uint32_t mean() const {
        if (n == 0) return 0;
        return (r + n / 2) / n << 16 | (g + n / 2) / n << 8 | (b + n / 2) / n;
    }
};

Sum relief_sum(const std::uint8_t* screen, const std::uint32_t* colours, int x0, int x1, int y0, int y1) {
    Sum s;
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* row = screen + y * kScreenWidth;
        for (int x = x0; x < x1; ++x) {
            if (row[x] != intro::kTextShadow && row[x] != intro::kTextFace) s.add(colours[row[x]]);
        }
    }
    return s;
}


int nearest_ansi(std::uint32_t rgb, int count) {
    int best = 0;
    for (int i = 1; i < count; ++i) {
        if (colour_distance(rgb, ansi_colour(i)) < colour_distance(rgb, ansi_colour(best))) best = i;
    }
    return best;
}

// `quarters` of fg over bg, channel by channel, rounded.
std::uint32_t mix(std::uint32_t fg, std::uint32_t bg, int quarters) {
    std::uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        const int v = (channel(fg, shift) * quarters + channel(bg, shift) * (4 - quarters) + 2) / 4;
        out |= static_cast<std::uint32_t>(v) << shift;
    }
    return out;
}

// The shades of foreground f (0..15) over background b (0..7), built once.
struct Shade {
    std::uint32_t rgb;
    std::uint8_t code;
    std::uint8_t fg, bg;
};

const std::vector<Shade>& shades() {
    static const std::vector<Shade> table = [] {
        std::vector<Shade> t;
        constexpr std::uint8_t kCodes[3] = {kLightShade, kMediumShade, kDarkShade};
        for (int f = 0; f < 16; ++f) {
            for (int b = 0; b < 8; ++b) {
                if (ansi_colour(f) == ansi_colour(b)) continue;
                for (int q = 1; q <= 3; ++q) {
                    t.push_back({mix(ansi_colour(f), ansi_colour(b), q), kCodes[q - 1], static_cast<std::uint8_t>(f),
                                 static_cast<std::uint8_t>(b)});
                }
            }
        }
        return t;
    }();
    return table;
}

// A relief cell of two halves in the 16 ANSI colours: a half block either way
// up (a bright colour can only be a foreground) or a shade, whichever is
// nearest to the two halves. A shade s is one colour across the cell, and
// twice its error |u - s|^2 + |l - s|^2 is |u + l - 2s|^2 + |u - l|^2: the
// nearest shade is the one nearest to u + l, found in one pass.
TextCell ansi_relief_search(std::uint32_t upper, std::uint32_t lower) {
    const int u16 = nearest_ansi(upper, 16), l16 = nearest_ansi(lower, 16);
    const int u8 = nearest_ansi(upper, 8), l8 = nearest_ansi(lower, 8);
    TextCell best{kUpperHalf, static_cast<std::uint32_t>(u16), static_cast<std::uint32_t>(l8)};
    int best_error = colour_distance(upper, ansi_colour(u16)) + colour_distance(lower, ansi_colour(l8));
    const int flipped = colour_distance(lower, ansi_colour(l16)) + colour_distance(upper, ansi_colour(u8));
    if (flipped < best_error) {
        best = {kLowerHalf, static_cast<std::uint32_t>(l16), static_cast<std::uint32_t>(u8)};
        best_error = flipped;
    }
    const int sr = channel(upper, 16) + channel(lower, 16), sg = channel(upper, 8) + channel(lower, 8),
              sb = channel(upper, 0) + channel(lower, 0);
    const Shade* nearest = nullptr;
    int nearest_sum = 0;
    for (const Shade& shade : shades()) {
        const int dr = sr - 2 * channel(shade.rgb, 16), dg = sg - 2 * channel(shade.rgb, 8),
                  db = sb - 2 * channel(shade.rgb, 0);
        const int d = dr * dr + dg * dg + db * db;
        if (nearest == nullptr || d < nearest_sum) {
            nearest = &shade;
            nearest_sum = d;
        }
    }
    if (nearest != nullptr && colour_distance(upper, nearest->rgb) + colour_distance(lower, nearest->rgb) < best_error) {
        best = {nearest->code, nearest->fg, nearest->bg};
    }
    return best;
}

// The search, remembered for the pairs of colours last seen: a relief has
// few colours, and at full size each half is one palette entry's.
TextCell ansi_relief(std::uint32_t upper, std::uint32_t lower) {
    struct Entry {
        std::uint32_t upper = kNotShown, lower = kNotShown;
        TextCell cell;
    };
    static std::array<Entry, 4096> cache;
    const std::uint32_t hash = (upper * 0x9E3779B1u) ^ (lower * 0x85EBCA77u);
    Entry& e = cache[hash >> 20];
    if (e.upper != upper || e.lower != lower) e = {upper, lower, ansi_relief_search(upper, lower)};
    return e.cell;
}

TextCell relief_cell(std::uint32_t upper, std::uint32_t lower, Colours depth) {
    switch (depth) {
        case Colours::true_colour: return {kUpperHalf, upper, lower};
        case Colours::palette_256:
            return {kUpperHalf, static_cast<std::uint32_t>(nearest_256(upper)),
                    static_cast<std::uint32_t>(nearest_256(lower))};
        case Colours::ansi_16: return ansi_relief(upper, lower);
    }
    return {};
}

TextCell character_cell(std::uint8_t code, std::uint32_t behind, Colours depth) {
    const std::uint32_t dim = behind >> 1 & 0x7F7F7F;
    switch (depth) {
        case Colours::true_colour: return {code, kWhite, dim};
        case Colours::palette_256:
            return {code, static_cast<std::uint32_t>(kWhite256), static_cast<std::uint32_t>(nearest_256(dim))};
        case Colours::ansi_16:
            return {code, static_cast<std::uint32_t>(kBrightWhite16), static_cast<std::uint32_t>(nearest_ansi(dim, 8))};
    }
    return {};
}

int floor_div(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

void append_code(std::string& out, std::uint8_t code, Charset charset) {
    if (charset == Charset::cp437) {
        out += code < 0x20 || code == 0x7F ? '?' : static_cast<char>(code);
        return;
    }
    char bytes[4];
    out.append(bytes, static_cast<std::size_t>(cp437::put_utf8(cp437::to_unicode(code), bytes)));
}

}  // namespace

std::uint32_t ansi_colour(int index) {
    // Black, red, green, brown, blue, magenta, cyan, light grey; then bright.
    static constexpr std::array<std::uint32_t, 16> kColours = {
        0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA,
        0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF,
    };
    return kColours[static_cast<std::size_t>(index & 15)];
}

int text_column(const Layout& layout, int column_byte, int k) {
    // The picture's middle column stands for the screen's middle (x = 160);
    // a character's middle (x + 4) goes one column for every 8 pixels.
    const int x = 2 * column_byte + 8 * k;
    return floor_div(4 * layout.width + x + 4 - kScreenWidth / 2, 8);
}

int text_row(const Layout& layout, int row_byte) {
    // Glyph and shadow cover frame rows row_byte .. row_byte + 8, screen rows
    // one higher; the cell row that holds screen row row_byte + 3.
    const int middle = row_byte + 3;
    const int row = (2 * middle + 1) * layout.height / (2 * kScreenHeight);
    return row < layout.height ? row : layout.height - 1;
}

void make_block_cells(const std::uint32_t* pixels, const Layout& layout, Colours depth, TextCell* cells) {
    const int w = layout.width;
    for (int r = 0; r < layout.height; ++r) {
        const std::uint32_t* upper = pixels + 2 * r * w;
        const std::uint32_t* lower = upper + w;
        for (int i = 0; i < w; ++i) *cells++ = relief_cell(upper[i], lower[i], depth);
    }
}

void make_text_cells(const std::uint8_t* screen, const std::uint32_t* colours, const intro::TextPage& page,
                     const Layout& layout, Colours depth, TextCell* cells) {
    const int w = layout.width, h = layout.height;
    // Kept from call to call: a frame allocates nothing once the size is set.
    static std::vector<std::uint32_t> behind;
    static std::vector<bool> taken;  // the cells that hold a character already
    behind.resize(static_cast<std::size_t>(w * h));
    for (int r = 0; r < h; ++r) {
        const int y0 = 2 * r * kScreenHeight / (2 * h);
        const int ym = (2 * r + 1) * kScreenHeight / (2 * h);
        const int y1 = (2 * r + 2) * kScreenHeight / (2 * h);
        for (int i = 0; i < w; ++i) {
            const int x0 = i * kScreenWidth / w, x1 = (i + 1) * kScreenWidth / w;
            const Sum upper = relief_sum(screen, colours, x0, x1, y0, ym);
            const Sum lower = relief_sum(screen, colours, x0, x1, ym, y1);
            Sum whole = upper;
            whole.add(lower);
            // A half that is all text takes the colour of the other half.
            const std::uint32_t u = upper.n != 0 ? upper.mean() : whole.mean();
            const std::uint32_t l = lower.n != 0 ? lower.mean() : whole.mean();
            const std::size_t at = static_cast<std::size_t>(r * w + i);
            behind[at] = whole.mean();
            cells[at] = relief_cell(u, l, depth);
        }
    }

    taken.assign(static_cast<std::size_t>(w * h), false);
    for (int n = 0; n < page.count; ++n) {
        const intro::TextLine& line = page.lines[n];
        const int length = intro::record_length(line);
        int first = -1, last = -1;  // the first and last columns with ink
        for (int k = 0; k < length; ++k) {
            if (line.bytes[2 + k] == ' ') continue;
            const int col = text_column(layout, line.bytes[0], k);
            if (col < 0 || col >= w) continue;
            if (first < 0) first = col;
            last = col;
        }
        if (first < 0) continue;
        const auto free_row = [&](int row) {
            for (int c = first; c <= last; ++c) {
                if (taken[static_cast<std::size_t>(row * w + c)]) return false;
            }
            return true;
        };
        const int wanted = text_row(layout, line.bytes[1]);
        int row = -1;
        for (int d = 0; d < h && row < 0; ++d) {
            if (wanted + d < h && free_row(wanted + d)) row = wanted + d;
            else if (d > 0 && wanted - d >= 0 && free_row(wanted - d)) row = wanted - d;
        }
        if (row < 0) row = wanted;  // every row is taken: the later line wins
        for (int k = 0; k < length; ++k) {
            const std::uint8_t code = line.bytes[2 + k];
            if (code == ' ') continue;
            const int col = text_column(layout, line.bytes[0], k);
            if (col < 0 || col >= w) continue;
            const std::size_t at = static_cast<std::size_t>(row * w + col);
            cells[at] = character_cell(code, behind[at], depth);
            taken[at] = true;
        }
    }
}

void compose_text_changes(const Layout& layout, Colours depth, Charset charset, const TextCell* next,
                          TextCell* shown, std::string& out) {
    Cursor cursor;
    bool pen_known = false;
    std::uint32_t pen_fg = 0, pen_bg = 0;
    for (int r = 0; r < layout.height; ++r) {
        for (int i = 0; i < layout.width; ++i) {
            const std::size_t at = static_cast<std::size_t>(r * layout.width + i);
            const TextCell c = next[at];
            if (c == shown[at]) continue;
            shown[at] = c;

            const int row = layout.top + r, col = layout.left + i;
            cursor.move_to(row, col, out);
            const bool set_fg = !pen_known || c.fg != pen_fg;
            const bool set_bg = !pen_known || c.bg != pen_bg;
            if (set_fg || set_bg) {
                out += "\x1b[";
                if (set_fg) append_colour(out, true, c.fg, depth);
                if (set_fg && set_bg) out += ';';
                if (set_bg) append_colour(out, false, c.bg, depth);
                out += 'm';
                pen_known = true;
                pen_fg = c.fg;
                pen_bg = c.bg;
            }
            append_code(out, c.code, charset);
            cursor.wrote(row, col, i + 1 == layout.width);
        }
    }
}

}  // namespace terminal
