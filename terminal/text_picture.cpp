#include "terminal/text_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "platform/shared/cp437.h"

namespace terminal {
namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr int kWhite256 = 231;  // the cube's (255, 255, 255)
constexpr int kBrightWhite16 = 15;

// Sums of pixels.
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
    // The mean within one level, by a reciprocal rather than three
    // divisions: for the quarters of 16-colour cells, which are many.
    void mean_into(int rgb[3]) const {
        if (n == 0) {
            rgb[0] = rgb[1] = rgb[2] = 0;
            return;
        }
        const std::uint64_t inverse = (std::uint64_t{1} << 32) / n + 1;
        const auto part = [&](std::uint32_t v) { return static_cast<int>(((v + n / 2) * inverse) >> 32); };
        rgb[0] = part(r);
        rgb[1] = part(g);
        rgb[2] = part(b);
    }
};

// The sums of a box's pixels: the relief's only, or with `text` the text's
// face and shadow too.
Sum pixel_sum(const std::uint8_t* screen, const std::uint32_t* colours, int x0, int x1, int y0, int y1, bool text) {
    Sum s;
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* row = screen + y * kScreenWidth;
        for (int x = x0; x < x1; ++x) {
            if (text || (row[x] != intro::kTextShadow && row[x] != intro::kTextFace)) s.add(colours[row[x]]);
        }
    }
    return s;
}


// The 16 colours of `palette` in CIELAB, and each sRGB colour (5 bits a
// channel) in CIELAB, four units to one of L*, a* and b*: built once.
struct Lab {
    int l, a, b;
};

double linear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

double lab_f(double t) {
    constexpr double e = 6.0 / 29.0;
    return t > e * e * e ? std::cbrt(t) : t / (3 * e * e) + 4.0 / 29.0;
}

Lab to_lab(std::uint32_t rgb) {
    const double r = linear(channel(rgb, 16) / 255.0), g = linear(channel(rgb, 8) / 255.0),
                 b = linear(channel(rgb, 0) / 255.0);
    // sRGB to XYZ over the D65 white.
    const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
    const double fx = lab_f(x), fy = lab_f(y), fz = lab_f(z);
    return {static_cast<int>(std::lround(4 * (116 * fy - 16))), static_cast<int>(std::lround(4 * 500 * (fx - fy))),
            static_cast<int>(std::lround(4 * 200 * (fy - fz)))};
}

int lab_distance(const Lab& p, const Lab& q) {
    const int dl = p.l - q.l, da = p.a - q.a, db = p.b - q.b;
    return dl * dl + da * da + db * db;
}

constexpr int kLevels = 32;  // of each channel in the tables
int level(int v) { return (v * (kLevels - 1) + 127) / 255; }
int level_index(int r, int g, int b) { return (level(r) * kLevels + level(g)) * kLevels + level(b); }

const std::vector<Lab>& lab_table() {
    static const std::vector<Lab> table = [] {
        std::vector<Lab> t(kLevels * kLevels * kLevels);
        for (int i = 0; i < kLevels * kLevels * kLevels; ++i) {
            const auto v = [&](int shift) { return static_cast<std::uint32_t>((i >> shift & 31) * 255 / 31); };
            t[static_cast<std::size_t>(i)] = to_lab(v(10) << 16 | v(5) << 8 | v(0));
        }
        return t;
    }();
    return table;
}

// `eighths` of fg over bg, channel by channel, rounded: as an eye at a
// distance sees a glyph that covers that much of its cell.
std::uint32_t mix8(std::uint32_t fg, std::uint32_t bg, int eighths) {
    std::uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        const int v = (channel(fg, shift) * eighths + channel(bg, shift) * (8 - eighths) + 4) / 8;
        out |= static_cast<std::uint32_t>(v) << shift;
    }
    return out;
}

// A shade: `quarters` of fg over bg.
std::uint32_t mix(std::uint32_t fg, std::uint32_t bg, int quarters) { return mix8(fg, bg, 2 * quarters); }

// A cell that shows one colour across it: a space on a normal background, a
// full block of a bright colour, or a shade of one colour over another.
struct Even {
    std::uint8_t code, fg, bg;
    std::uint32_t rgb;
    Lab lab;
};

// What a palette needs: its colours, in CIELAB too, and for each colour (5
// bits a channel) the nearest even cell.
struct PaletteTables {
    std::uint32_t rgb[16];
    Lab lab[16];
    int l[16], a[16], b[16];  // lab, a channel at a time
    bool pc_font;             // the terminal draws the PC's 8 x 16 glyphs
    std::vector<std::uint16_t> nearest_even;  // by level_index
    std::vector<Even> evens;
};

const PaletteTables& tables(Palette16 palette) {
    const auto build = [](Palette16 p) {
        PaletteTables t;
        t.pc_font = p == Palette16::vga;
        for (int c = 0; c < 16; ++c) {
            t.rgb[c] = ansi_colour(c, p);
            t.lab[c] = to_lab(t.rgb[c]);
            t.l[c] = t.lab[c].l;
            t.a[c] = t.lab[c].a;
            t.b[c] = t.lab[c].b;
        }
        for (int c = 0; c < 16; ++c) {
            t.evens.push_back(c < 8 ? Even{' ', 7, static_cast<std::uint8_t>(c), t.rgb[c], t.lab[c]}
                                    : Even{kFullBlock, static_cast<std::uint8_t>(c), 0, t.rgb[c], t.lab[c]});
        }
        constexpr std::uint8_t kCodes[3] = {kLightShade, kMediumShade, kDarkShade};
        for (int f = 0; f < 16; ++f) {
            for (int b = 0; b < 8; ++b) {
                if (t.rgb[f] == t.rgb[b]) continue;
                for (int q = 1; q <= 3; ++q) {
                    const std::uint32_t m = mix(t.rgb[f], t.rgb[b], q);
                    t.evens.push_back({kCodes[q - 1], static_cast<std::uint8_t>(f), static_cast<std::uint8_t>(b), m,
                                       to_lab(m)});
                }
            }
        }
        const std::vector<Lab>& labs = lab_table();
        t.nearest_even.resize(labs.size());
        for (std::size_t i = 0; i < labs.size(); ++i) {
            std::size_t best = 0;
            int best_d = lab_distance(labs[i], t.evens[0].lab);
            for (std::size_t e = 1; e < t.evens.size(); ++e) {
                const int d = lab_distance(labs[i], t.evens[e].lab);
                if (d < best_d) {
                    best = e;
                    best_d = d;
                }
            }
            t.nearest_even[i] = static_cast<std::uint16_t>(best);
        }
        return t;
    };
    static const PaletteTables vga = build(Palette16::vga);
    if (palette == Palette16::vga) return vga;
    static const PaletteTables xterm = build(Palette16::xterm);
    return xterm;
}

// A cell's four quarters (upper left, upper right, lower left, lower right)
// as sRGB channels that may stray past 0..255 by the error spread to them.
struct Quarters {
    int rgb[4][3];
};

// Cells by the quarters they give the foreground: the half blocks, and
// (mask 0) an even cell.
struct Split {
    std::uint8_t code;
    int fg_quarters;  // bit q: quarter q shows the foreground
};
constexpr Split kSplits[4] = {{kUpperHalf, 0b0011}, {kLowerHalf, 0b1100}, {kLeftHalf, 0b0101}, {kRightHalf, 0b1010}};

int clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

// The cell nearest to four quarters in CIELAB (the sum of the squared
// differences): each half block with its best colours, found from the sums
// of each half's distances to the 16 colours, or the even cell nearest to
// the quarters' mean; `shown` gets the colours of the four quarters.
Cell nearest_cell(const Quarters& target, const PaletteTables& t, std::uint32_t shown[4]) {
    const std::vector<Lab>& labs = lab_table();
    Lab lab[4];
    int sum[3] = {0, 0, 0};
    for (int q = 0; q < 4; ++q) {
        const int r = clamp255(target.rgb[q][0]), g = clamp255(target.rgb[q][1]), b = clamp255(target.rgb[q][2]);
        lab[q] = labs[static_cast<std::size_t>(level_index(r, g, b))];
        sum[0] += r;
        sum[1] += g;
        sum[2] += b;
    }
    // Each half's distances to the 16 colours (upper, lower, left, right),
    // each times 16 plus the colour: the least is the nearest colour, the
    // first if several are as near, in a search without branches. (Half a
    // cell is at most 2 x 3 x 1020^2 from any colour: 16 times that fits.)
    // Loops of 16 over flat arrays, which compilers make vector code.
    int d[4][16];
    for (int q = 0; q < 4; ++q) {
        const int l = lab[q].l, a = lab[q].a, b = lab[q].b;
        for (int c = 0; c < 16; ++c) {
            const int dl = l - t.l[c], da = a - t.a[c], db = b - t.b[c];
            d[q][c] = dl * dl + da * da + db * db;
        }
    }
    int half[4][16];
    for (int c = 0; c < 16; ++c) {
        half[0][c] = (d[0][c] + d[1][c]) * 16 + c;
        half[1][c] = (d[2][c] + d[3][c]) * 16 + c;
        half[2][c] = (d[0][c] + d[2][c]) * 16 + c;
        half[3][c] = (d[1][c] + d[3][c]) * 16 + c;
    }
    // The nearest colour to each half, of all 16 (a foreground) and of the
    // first 8 (a background), with its distance times 16 in the upper bits.
    int fg[4], bg[4];
    for (int h = 0; h < 4; ++h) {
        int low = half[h][0], high = half[h][8];
        for (int c = 1; c < 8; ++c) {
            low = std::min(low, half[h][c]);
            high = std::min(high, half[h][8 + c]);
        }
        bg[h] = low;
        fg[h] = std::min(low, high);
    }

    const Even& even = t.evens[t.nearest_even[static_cast<std::size_t>(
        level_index((sum[0] + 2) / 4, (sum[1] + 2) / 4, (sum[2] + 2) / 4))]];
    int best_error = 0;
    for (int q = 0; q < 4; ++q) best_error += lab_distance(lab[q], even.lab);
    Cell best{even.code, even.fg, even.bg};
    int best_mask = -1;
    // Split k puts its foreground on half k and its background on the other
    // half of the pair (upper and lower, left and right).
    for (int k = 0; k < 4; ++k) {
        const int other = k ^ 1;
        const int error = (fg[k] >> 4) + (bg[other] >> 4);
        if (error < best_error) {
            best_error = error;
            best = {kSplits[k].code, static_cast<std::uint32_t>(fg[k] & 15), static_cast<std::uint32_t>(bg[other] & 15)};
            best_mask = kSplits[k].fg_quarters;
        }
    }
    for (int q = 0; q < 4; ++q) {
        shown[q] = best_mask < 0 ? even.rgb : t.rgb[best_mask >> q & 1 ? best.fg : best.bg];
    }
    // In the PC's font the upper half block is 7 of the 16 rows, the lower
    // one 9: an eighth of each upper quarter shows the other colour.
    if (t.pc_font && (best.code == kUpperHalf || best.code == kLowerHalf)) {
        const std::uint32_t upper = mix8(t.rgb[best.fg], t.rgb[best.bg], best.code == kUpperHalf ? 7 : 1);
        shown[0] = shown[1] = upper;
    }
    return best;
}

// Every cell of a width x height picture from its quarters, nearest in
// CIELAB, each cell's error (in sRGB, as an eye at a distance mixes the
// colours) spread to the cells not yet chosen: half of Floyd and
// Steinberg's weights (a cell is large beside the distance over which an eye
// mixes colours, and spreading all of it makes noise: measured, half comes
// nearest), quarter by quarter to the same quarter of each neighbour, rows
// in alternate directions.
void diffuse(std::vector<Quarters>& quarters, int width, int height, Palette16 palette, Cell* cells) {
    const PaletteTables& t = tables(palette);
    const auto spread = [&](int row, int col, const int error[4][3], int weight) {
        if (row >= height || col < 0 || col >= width) return;
        int* q = &quarters[static_cast<std::size_t>(row * width + col)].rgb[0][0];
        const int* e = &error[0][0];
        for (int k = 0; k < 12; ++k) q[k] += e[k] * weight / 32;  // towards 0: a little damped
    };
    for (int r = 0; r < height; ++r) {
        const bool forward = r % 2 == 0;
        const int step = forward ? 1 : -1;
        for (int n = 0; n < width; ++n) {
            const int i = forward ? n : width - 1 - n;
            const std::size_t at = static_cast<std::size_t>(r * width + i);
            std::uint32_t shown[4];
            cells[at] = nearest_cell(quarters[at], t, shown);
            int error[4][3];
            for (int k = 0; k < 4; ++k) {
                for (int ch = 0; ch < 3; ++ch) {
                    const int e = clamp255(quarters[at].rgb[k][ch]) - channel(shown[k], 16 - 8 * ch);
                    error[k][ch] = e;
                }
            }
            spread(r, i + step, error, 7);
            spread(r + 1, i - step, error, 3);
            spread(r + 1, i, error, 5);
            spread(r + 1, i + step, error, 1);
        }
    }
}

void set_quarter(Quarters& q, int k, std::uint32_t rgb) {
    q.rgb[k][0] = channel(rgb, 16);
    q.rgb[k][1] = channel(rgb, 8);
    q.rgb[k][2] = channel(rgb, 0);
}

Cell relief_cell(std::uint32_t upper, std::uint32_t lower, Colours depth) {
    switch (depth) {
        case Colours::true_colour: return {kUpperHalf, upper, lower};
        case Colours::palette_256:
            return {kUpperHalf, static_cast<std::uint32_t>(nearest_256(upper)),
                    static_cast<std::uint32_t>(nearest_256(lower))};
        case Colours::ansi_16: break;  // chosen a picture at a time (diffuse)
    }
    return {};
}

Cell character_cell(std::uint8_t code, std::uint32_t behind, Colours depth, Palette16 palette) {
    const std::uint32_t dim = behind >> 1 & 0x7F7F7F;
    switch (depth) {
        case Colours::true_colour: return {code, kWhite, dim};
        case Colours::palette_256:
            return {code, static_cast<std::uint32_t>(kWhite256), static_cast<std::uint32_t>(nearest_256(dim))};
        case Colours::ansi_16: {
            const PaletteTables& t = tables(palette);
            const Lab lab = to_lab(dim);
            // Dark enough under white to read (L* below 66: all but light
            // grey, and xterm's cyan), the nearest of those.
            int bg = 0;
            for (int c = 1; c < 8; ++c) {
                if (t.lab[c].l < 4 * 66 && lab_distance(lab, t.lab[c]) < lab_distance(lab, t.lab[bg])) bg = c;
            }
            return {code, static_cast<std::uint32_t>(kBrightWhite16), static_cast<std::uint32_t>(bg)};
        }
    }
    return {};
}

int floor_div(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

std::uint32_t ansi_colour(int index, Palette16 palette) {
    // Black, red, green, brown (yellow), blue, magenta, cyan, light grey; then bright.
    static constexpr std::array<std::uint32_t, 16> kVga = {
        0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA,
        0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF,
    };
    static constexpr std::array<std::uint32_t, 16> kXterm = {
        0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
        0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
    };
    return (palette == Palette16::vga ? kVga : kXterm)[static_cast<std::size_t>(index & 15)];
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

void make_block_cells(const std::uint32_t* pixels, const Layout& layout, Colours depth, Cell* cells,
                      Palette16 palette) {
    const int w = layout.width;
    if (depth == Colours::ansi_16) {
        static std::vector<Quarters> quarters;
        quarters.resize(static_cast<std::size_t>(w * layout.height));
        for (int r = 0; r < layout.height; ++r) {
            for (int i = 0; i < w; ++i) {
                Quarters& q = quarters[static_cast<std::size_t>(r * w + i)];
                for (int k = 0; k < 4; ++k) set_quarter(q, k, pixels[(2 * r + k / 2) * w + i]);
            }
        }
        diffuse(quarters, w, layout.height, palette, cells);
        return;
    }
    for (int r = 0; r < layout.height; ++r) {
        const std::uint32_t* upper = pixels + 2 * r * w;
        const std::uint32_t* lower = upper + w;
        for (int i = 0; i < w; ++i) *cells++ = relief_cell(upper[i], lower[i], depth);
    }
}

void make_text_cells(const std::uint8_t* screen, const std::uint32_t* colours, const intro::TextPage& page,
                     const Layout& layout, Colours depth, Cell* cells, Palette16 palette) {
    const int w = layout.width, h = layout.height;
    // Kept from call to call: a frame allocates nothing once the size is set.
    static std::vector<std::uint32_t> behind;
    static std::vector<bool> taken;  // the cells that hold a character
    static std::vector<bool> lined;  // the cells of a line's row from its first character to its last
    static std::vector<Quarters> quarters;
    static std::vector<int> rows;    // each line's row, -1 when nothing of it is shown
    behind.resize(static_cast<std::size_t>(w * h));
    taken.assign(static_cast<std::size_t>(w * h), false);
    lined.assign(static_cast<std::size_t>(w * h), false);
    rows.assign(static_cast<std::size_t>(page.count), -1);

    // Where the lines go.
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
        rows[static_cast<std::size_t>(n)] = row;
        for (int c = first; c <= last; ++c) lined[static_cast<std::size_t>(row * w + c)] = true;
        for (int k = 0; k < length; ++k) {
            const int col = text_column(layout, line.bytes[0], k);
            if (line.bytes[2 + k] != ' ' && col >= 0 && col < w) taken[static_cast<std::size_t>(row * w + col)] = true;
        }
    }

    // The relief.
    if (depth == Colours::ansi_16) quarters.resize(static_cast<std::size_t>(w * h));
    for (int r = 0; r < h; ++r) {
        const int y0 = 2 * r * kScreenHeight / (2 * h);
        const int ym = (2 * r + 1) * kScreenHeight / (2 * h);
        const int y1 = (2 * r + 2) * kScreenHeight / (2 * h);
        for (int i = 0; i < w; ++i) {
            const int x0 = i * kScreenWidth / w, x1 = (i + 1) * kScreenWidth / w;
            const std::size_t at = static_cast<std::size_t>(r * w + i);
            if (depth == Colours::ansi_16) {
                // Quarters. Away from the lines' characters the picture's
                // own text counts too, as an eye at a distance sees it;
                // a half that is all text takes the colour of the other
                // half, and a cell that is all text black.
                const bool text = !lined[at];
                const int xm = x0 + (x1 - x0 + 1) / 2;
                Sum part[4];
                for (int y = y0; y < y1; ++y) {
                    const std::uint8_t* row = screen + y * kScreenWidth;
                    Sum* half = part + (y < ym ? 0 : 2);
                    for (int x = x0; x < x1; ++x) {
                        if (text || (row[x] != intro::kTextShadow && row[x] != intro::kTextFace)) half[x >= xm].add(colours[row[x]]);
                    }
                }
                Sum whole = part[0];
                for (int k = 1; k < 4; ++k) whole.add(part[k]);
                for (int k = 0; k < 4; ++k) {
                    Sum half = part[k & 2];
                    half.add(part[(k & 2) + 1]);
                    const Sum& s = part[k].n != 0 ? part[k] : half.n != 0 ? half : whole;
                    s.mean_into(quarters[at].rgb[k]);
                }
                behind[at] = whole.mean();
                continue;
            }
            const Sum upper = pixel_sum(screen, colours, x0, x1, y0, ym, false);
            const Sum lower = pixel_sum(screen, colours, x0, x1, ym, y1, false);
            Sum whole = upper;
            whole.add(lower);
            // A half that is all text takes the colour of the other half.
            const std::uint32_t u = upper.n != 0 ? upper.mean() : whole.mean();
            const std::uint32_t l = lower.n != 0 ? lower.mean() : whole.mean();
            behind[at] = whole.mean();
            cells[at] = relief_cell(u, l, depth);
        }
    }
    if (depth == Colours::ansi_16) diffuse(quarters, w, h, palette, cells);

    // The characters.
    for (int n = 0; n < page.count; ++n) {
        const int row = rows[static_cast<std::size_t>(n)];
        if (row < 0) continue;
        const intro::TextLine& line = page.lines[n];
        const int length = intro::record_length(line);
        for (int k = 0; k < length; ++k) {
            const std::uint8_t code = line.bytes[2 + k];
            if (code == ' ') continue;
            const int col = text_column(layout, line.bytes[0], k);
            if (col < 0 || col >= w) continue;
            const std::size_t at = static_cast<std::size_t>(row * w + col);
            cells[at] = character_cell(code, behind[at], depth, palette);
        }
    }
}

}  // namespace terminal
