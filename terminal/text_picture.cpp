#include "terminal/text_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/shared/cp437.h"

namespace terminal {
namespace {

constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr int kWhite256 = 231;  // the cube's (255, 255, 255)
constexpr int kBrightWhite16 = 15;

// --- Sums of pixels.

struct Sum {
    std::uint32_t r = 0, g = 0, b = 0, n = 0;
    void add(const Sum& s) {
        r += s.r;
        g += s.g;
        b += s.b;
        n += s.n;
    }
    // The rounded mean of each channel, by a reciprocal rather than three
    // divisions.
    void mean_into(int out[3]) const {
        if (n == 0) {
            out[0] = out[1] = out[2] = 0;
            return;
        }
        const std::uint64_t inverse = (std::uint64_t{1} << 32) / n + 1;
        const auto part = [&](std::uint32_t v) { return static_cast<int>(((v + n / 2) * inverse) >> 32); };
        out[0] = part(r);
        out[1] = part(g);
        out[2] = part(b);
    }
    std::uint32_t mean() const {
        int c[3];
        mean_into(c);
        return static_cast<std::uint32_t>(c[0] << 16 | c[1] << 8 | c[2]);
    }
};

// Pixels are added with the three channels in one 64-bit word, 21 bits each,
// so that a pixel costs one addition; a word holds the sum of 8224 pixels.
using Packed = std::uint64_t;
constexpr std::uint32_t kPackedPixels = (1u << 21) / 255;

Packed packed(std::uint32_t rgb) {
    return static_cast<Packed>(rgb >> 16 & 0xFF) << 42 | static_cast<Packed>(rgb >> 8 & 0xFF) << 21 | (rgb & 0xFF);
}

void unpack_into(Packed& p, Sum& s) {
    s.r += static_cast<std::uint32_t>(p >> 42 & 0x1FFFFF);
    s.g += static_cast<std::uint32_t>(p >> 21 & 0x1FFFFF);
    s.b += static_cast<std::uint32_t>(p & 0x1FFFFF);
    p = 0;
}

// Each cell's four quarters (upper left, upper right, lower left, lower
// right) of the screen, summed. The boxes are cut on whole pixels: cell i
// of w is screen columns i * 320 / w to (i + 1) * 320 / w, split at the
// middle (the left quarter gets the odd column), rows likewise. Each half
// row of cells is summed down its columns first, then the columns into the
// quarters.
void quarter_sums(const std::uint8_t* screen, const std::uint32_t* colours, int w, int h, std::vector<Sum>& out) {
    Packed lookup[256];
    for (int e = 0; e < 256; ++e) lookup[e] = packed(colours[e]);
    static std::vector<int> x0, xm, x1;  // by cell column
    x0.resize(static_cast<std::size_t>(w));
    xm.resize(static_cast<std::size_t>(w));
    x1.resize(static_cast<std::size_t>(w));
    for (int i = 0; i < w; ++i) {
        x0[i] = i * kScreenWidth / w;
        x1[i] = (i + 1) * kScreenWidth / w;
        xm[i] = x0[i] + (x1[i] - x0[i] + 1) / 2;
    }
    out.assign(static_cast<std::size_t>(4 * w * h), Sum{});
    Packed column[kScreenWidth];
    const auto half = [&](int r, int y0, int y1, int quarter) {
        // A column of more rows than a word holds pixels is added in parts.
        for (int from = y0; from < y1; from += static_cast<int>(kPackedPixels)) {
            const int to = std::min(y1, from + static_cast<int>(kPackedPixels));
            for (int x = 0; x < kScreenWidth; ++x) column[x] = 0;
            for (int y = from; y < to; ++y) {
                const std::uint8_t* row = screen + y * kScreenWidth;
                for (int x = 0; x < kScreenWidth; ++x) column[x] += lookup[row[x]];
            }
            for (int i = 0; i < w; ++i) {
                Sum* cell = &out[static_cast<std::size_t>(4 * (r * w + i) + quarter)];
                // A quarter of more pixels than a word holds is taken out
                // column by column.
                Packed left = 0, right = 0;
                const bool by_column = static_cast<std::uint32_t>((x1[i] - x0[i]) * (to - from)) > kPackedPixels;
                for (int x = x0[i]; x < xm[i]; ++x) {
                    left += column[x];
                    if (by_column) unpack_into(left, cell[0]);
                }
                for (int x = xm[i]; x < x1[i]; ++x) {
                    right += column[x];
                    if (by_column) unpack_into(right, cell[1]);
                }
                unpack_into(left, cell[0]);
                unpack_into(right, cell[1]);
            }
        }
        for (int i = 0; i < w; ++i) {
            Sum* cell = &out[static_cast<std::size_t>(4 * (r * w + i) + quarter)];
            cell[0].n = static_cast<std::uint32_t>((xm[i] - x0[i]) * (y1 - y0));
            cell[1].n = static_cast<std::uint32_t>((x1[i] - xm[i]) * (y1 - y0));
        }
    };
    for (int r = 0; r < h; ++r) {
        const int y0 = 2 * r * kScreenHeight / (2 * h);
        const int ym = (2 * r + 1) * kScreenHeight / (2 * h);
        const int y1 = (2 * r + 2) * kScreenHeight / (2 * h);
        half(r, y0, ym, 0);
        half(r, ym, y1, 2);
    }
}

// --- Colours as an eye sees them: CIELAB, four units to one of L*, a*, b*.

struct Lab {
    int l, a, b;
};

// Roots and angles from +, -, *, / and the square root alone, which IEEE
// 754 rounds alike on every processor: the C libraries' pow, cbrt and atan2
// differ in their last bits (glibc's from the browser's), and the tables
// built on them would differ in a cell or two, where every build must write
// the same bytes. Each is Newton's method or a series run to the limit of a
// double, a fixed number of steps.

// The n-th root of x, 0 < x <= 1: from above, y = ((n - 1) y + x / y^(n-1)) / n.
template <int n>
double root(double x) {
    double y = 1;
    for (int i = 0; i < 40; ++i) {
        double power = 1;
        for (int k = 1; k < n; ++k) power *= y;
        const double next = ((n - 1) * y + x / power) / n;
        if (next == y) break;
        y = next;
    }
    return y;
}

// atan2(y, x) in degrees: the angle halved three times (tan a = 2t / (1 -
// t^2) backwards), then its series, whose terms past z^21 are below 1e-24.
double angle_degrees(double y, double x) {
    constexpr double kPi = 3.14159265358979323846;
    const double ax = x < 0 ? -x : x, ay = y < 0 ? -y : y;
    if (ax == 0 && ay == 0) return 0;
    const bool steep = ay > ax;
    double z = steep ? ax / ay : ay / ax;
    for (int i = 0; i < 3; ++i) z = z / (1 + std::sqrt(1 + z * z));
    double sum = 0, power = z;
    for (int k = 0; k < 11; ++k, power *= -z * z) sum += power / (2 * k + 1);
    double a = 8 * sum;
    if (steep) a = kPi / 2 - a;
    if (x < 0) a = kPi - a;
    if (y < 0) a = -a;
    return a * 180 / kPi;
}

// x^2.4 = x^2 (x^(1/5))^2.
double linear(double v) {
    if (v <= 0.04045) return v / 12.92;
    const double x = (v + 0.055) / 1.055, fifth = root<5>(x);
    return x * x * fifth * fifth;
}

double lab_f(double t) {
    constexpr double e = 6.0 / 29.0;
    return t > e * e * e ? (t <= 1 ? root<3>(t) : 1 / root<3>(1 / t)) : t / (3 * e * e) + 4.0 / 29.0;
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

// WCAG's contrast of two colours: (L1 + 0.05) / (L2 + 0.05) of their
// relative luminances, the lighter one first.
double contrast(std::uint32_t p, std::uint32_t q) {
    const auto luminance = [](std::uint32_t c) {
        return 0.2126 * linear(channel(c, 16) / 255.0) + 0.7152 * linear(channel(c, 8) / 255.0) +
               0.0722 * linear(channel(c, 0) / 255.0);
    };
    const double a = luminance(p), b = luminance(q);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

constexpr int kLevels = 32;  // of each channel in the tables
// The level of each channel value, (v * 31 + 127) / 255, rounded to the
// nearest, shifted to its place in a level_index.
template <int kShift>
constexpr std::array<std::uint16_t, 256> kLevelOf = [] {
    std::array<std::uint16_t, 256> t{};
    for (int v = 0; v < 256; ++v) {
        t[static_cast<std::size_t>(v)] = static_cast<std::uint16_t>((v * (kLevels - 1) + 127) / 255 << kShift);
    }
    return t;
}();
int level_index(int r, int g, int b) {
    return kLevelOf<10>[static_cast<std::size_t>(r)] | kLevelOf<5>[static_cast<std::size_t>(g)] |
           kLevelOf<0>[static_cast<std::size_t>(b)];
}
// The same of the mean of two values (rounded up), by their sum 0..510.
template <int kShift>
constexpr std::array<std::uint16_t, 511> kLevelOfPair = [] {
    std::array<std::uint16_t, 511> t{};
    for (int v = 0; v < 511; ++v) t[static_cast<std::size_t>(v)] = kLevelOf<kShift>[static_cast<std::size_t>((v + 1) / 2)];
    return t;
}();
int pair_level_index(const int p[3], const int q[3]) {
    return kLevelOfPair<10>[static_cast<std::size_t>(p[0] + q[0])] |
           kLevelOfPair<5>[static_cast<std::size_t>(p[1] + q[1])] | kLevelOfPair<0>[static_cast<std::size_t>(p[2] + q[2])];
}
std::uint32_t level_colour(int index) {
    const auto v = [&](int shift) { return static_cast<std::uint32_t>((index >> shift & 31) * 255 / 31); };
    return v(10) << 16 | v(5) << 8 | v(0);
}

constexpr int kLevelCount = kLevels * kLevels * kLevels;

// Every colour of the tables' levels in CIELAB: built with the first tables.
const Lab* g_labs = nullptr;

void build_labs() {
    static std::vector<Lab> table;
    if (!table.empty()) return;
    table.resize(kLevelCount);
    for (int i = 0; i < kLevelCount; ++i) table[static_cast<std::size_t>(i)] = to_lab(level_colour(i));
    g_labs = table.data();
}

// An sRGB colour's CIELAB, its channels 0..255.
const Lab& lab_of(const int rgb[3]) { return g_labs[level_index(rgb[0], rgb[1], rgb[2])]; }

// `quarters` of fg over bg, channel by channel, rounded: a shade as an eye
// at a distance sees it.
std::uint32_t mix(std::uint32_t fg, std::uint32_t bg, int quarters) {
    std::uint32_t out = 0;
    for (int shift : {16, 8, 0}) {
        const int v = (channel(fg, shift) * quarters + channel(bg, shift) * (4 - quarters) + 2) / 4;
        out |= static_cast<std::uint32_t>(v) << shift;
    }
    return out;
}

// --- The 16 colours' cells.

// A cell that shows one colour across it: a space on a background, a full
// block of a colour that cannot be one, or a shade of one colour over
// another.
struct Even {
    std::uint8_t code, fg, bg;
    std::uint32_t rgb;
    Lab lab;
};

// What the cells of one palette need: its colours, in CIELAB too; the
// colours that can be a background (the 8 normal ones, all 16 with iCE
// colours), and of those the ones under which bright white reads; its even
// cells; and for each colour of the tables' levels the nearest colour of
// all 16, the nearest background, the nearest even cell and the even cell
// that, mixed with that one from cell to cell, comes nearer still (the
// dither's partner: see choose()).
// The way from a colour's nearest even cell to its partner, by level_index:
// what the share of a target needs besides the target (share_of).
struct Towards {
    std::int16_t from[3];   // the even cell's channels
    std::int16_t v[3];      // the partner's channels less the even cell's
    std::uint32_t inverse;  // 2^32 / (v . v), 0 where they are one colour
    std::int32_t distance;  // their squared distance in CIELAB
};

struct Tables {
    std::uint32_t rgb[16];
    Lab lab[16];
    int backgrounds;     // 8, or 16 with iCE colours
    bool readable[16];   // bright white on it has a contrast of 4.5:1 at least
    double hue[16];      // degrees, -180..180
    std::vector<Even> evens;
    std::vector<std::uint8_t> nearest_fg, nearest_bg;    // by level_index
    std::vector<std::uint16_t> nearest_even, partner;   // by level_index
    std::vector<Towards> towards;                       // by level_index
};

// The noise of mixing two colours cell by cell costs this much of their
// squared distance times r (1 - r), r the share of the second, against the
// error of either alone (measured: it keeps a mix to neighbouring colours).
constexpr int kMixPenalty = 1;  // in eighths
constexpr int kMixShift = 3;

// A partner is one of the nearest even cells to the colour's own.
constexpr std::size_t kPartners = 16;

// The share of b (in 256ths) that, mixed with a from cell to cell, comes
// nearest to `target` (sRGB 0..255): the projection of target - a on b - a,
// 0 when b lies the other way; `mixed` gets the colour that share shows and
// `noise` the mix's cost (kMixPenalty).
int share_of(const Even& a, const Even& b, const int target[3], Lab& mixed, int& noise) {
    int v[3];
    std::int64_t vv = 0, dv = 0;
    for (int k = 0; k < 3; ++k) {
        const int av = channel(a.rgb, 16 - 8 * k);
        v[k] = channel(b.rgb, 16 - 8 * k) - av;
        vv += v[k] * v[k];
        dv += static_cast<std::int64_t>(target[k] - av) * v[k];
    }
    if (vv == 0 || dv <= 0) {
        mixed = a.lab;
        noise = 0;
        return 0;
    }
    const int share = static_cast<int>(std::min<std::int64_t>(256, dv * 256 / vv));
    int m[3];
    for (int k = 0; k < 3; ++k) m[k] = channel(a.rgb, 16 - 8 * k) + v[k] * share / 256;
    mixed = lab_of(m);
    noise = static_cast<int>(static_cast<std::int64_t>(lab_distance(a.lab, b.lab)) * share * (256 - share) / 65536 *
                                 kMixPenalty >> kMixShift);
    return share;
}

Tables build_tables(Palette16 palette, bool ice) {
    build_labs();
    Tables t;
    t.backgrounds = ice ? 16 : 8;
    for (int c = 0; c < 16; ++c) {
        t.rgb[c] = ansi_colour(c, palette);
        t.lab[c] = to_lab(t.rgb[c]);
    }
    for (int c = 0; c < 16; ++c) {
        t.readable[c] = c < t.backgrounds && contrast(t.rgb[kBrightWhite16], t.rgb[c]) >= 4.5;
        t.hue[c] = angle_degrees(t.lab[c].b, t.lab[c].a);
    }
    for (int c = 0; c < 16; ++c) {
        if (c < t.backgrounds) t.evens.push_back(Even{' ', 7, static_cast<std::uint8_t>(c), t.rgb[c], t.lab[c]});
        else t.evens.push_back(Even{kFullBlock, static_cast<std::uint8_t>(c), 0, t.rgb[c], t.lab[c]});
    }
    constexpr std::uint8_t kCodes[3] = {kLightShade, kMediumShade, kDarkShade};
    for (int f = 0; f < 16; ++f) {
        for (int b = 0; b < t.backgrounds; ++b) {
            if (t.rgb[f] == t.rgb[b]) continue;
            // A shade of f over b is the opposite one of b over f: once.
            if (f < t.backgrounds && f < b) continue;
            for (int q = 1; q <= 3; ++q) {
                const std::uint32_t m = mix(t.rgb[f], t.rgb[b], q);
                t.evens.push_back(
                    {kCodes[q - 1], static_cast<std::uint8_t>(f), static_cast<std::uint8_t>(b), m, to_lab(m)});
            }
        }
    }
    const std::size_t evens = t.evens.size();
    // The even cells by lightness, for a search that stops once the
    // lightness alone is further than the nearest found; and each one's
    // nearest others, the candidates for its partner. Ties go by the order
    // the cells were made in, so that every library's sort gives the same
    // tables.
    std::vector<std::uint16_t> by_l(evens);
    for (std::size_t e = 0; e < evens; ++e) by_l[e] = static_cast<std::uint16_t>(e);
    std::sort(by_l.begin(), by_l.end(), [&](int p, int q) {
        return t.evens[p].lab.l != t.evens[q].lab.l ? t.evens[p].lab.l < t.evens[q].lab.l : p < q;
    });
    std::vector<std::uint16_t> neighbours(evens * kPartners);
    for (std::size_t e = 0; e < evens; ++e) {
        std::vector<std::uint16_t> order(by_l);
        const std::size_t n = std::min(kPartners, evens);
        std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(n), order.end(), [&](int p, int q) {
            const int dp = lab_distance(t.evens[e].lab, t.evens[p].lab), dq = lab_distance(t.evens[e].lab, t.evens[q].lab);
            return dp != dq ? dp < dq : p < q;
        });
        for (std::size_t k = 0; k < kPartners; ++k) neighbours[e * kPartners + k] = order[std::min(k, n - 1)];
    }
    t.nearest_fg.resize(kLevelCount);
    t.nearest_bg.resize(kLevelCount);
    t.nearest_even.resize(kLevelCount);
    t.partner.resize(kLevelCount);
    t.towards.resize(kLevelCount);
    for (int i = 0; i < kLevelCount; ++i) {
        const Lab& target = g_labs[i];
        int fg = 0, bg = 0;
        for (int c = 1; c < 16; ++c) {
            if (lab_distance(target, t.lab[c]) < lab_distance(target, t.lab[fg])) fg = c;
            if (c < t.backgrounds && lab_distance(target, t.lab[c]) < lab_distance(target, t.lab[bg])) bg = c;
        }
        t.nearest_fg[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(fg);
        t.nearest_bg[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bg);
        // The nearest even cell: outwards from the target's lightness, on a
        // tie the one made first (the lower index).
        const auto start = std::lower_bound(by_l.begin(), by_l.end(), target.l,
                                            [&](int e, int l) { return t.evens[e].lab.l < l; }) - by_l.begin();
        int best = -1, best_d = 0;
        const auto consider = [&](int e) {
            const int d = lab_distance(target, t.evens[e].lab);
            if (best < 0 || d < best_d || (d == best_d && e < best)) {
                best = e;
                best_d = d;
            }
        };
        for (std::int64_t up = start, down = start - 1; up < static_cast<std::int64_t>(evens) || down >= 0;) {
            // The lightness left to go either way; past either end, further than any colour.
            constexpr std::int64_t kPast = 1 << 20;
            const std::int64_t lu = up < static_cast<std::int64_t>(evens) ? t.evens[by_l[up]].lab.l - target.l : kPast;
            const std::int64_t ld = down >= 0 ? target.l - t.evens[by_l[down]].lab.l : kPast;
            if (best >= 0 && lu * lu > best_d && ld * ld > best_d) break;
            if (lu <= ld) consider(by_l[up++]);
            else consider(by_l[down--]);
        }
        t.nearest_even[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(best);
        // The partner: of the nearest even cell's neighbours, the one whose
        // mix with it comes nearest to the colour once the noise is counted.
        const std::uint32_t rgb = level_colour(i);
        const int colour[3] = {channel(rgb, 16), channel(rgb, 8), channel(rgb, 0)};
        const Even& a = t.evens[static_cast<std::size_t>(best)];
        int partner = best;
        std::int64_t partner_error = best_d;
        for (std::size_t k = 0; k < kPartners; ++k) {
            const int b = neighbours[static_cast<std::size_t>(best) * kPartners + k];
            if (b == best) continue;
            Lab mixed;
            int noise;
            if (share_of(a, t.evens[static_cast<std::size_t>(b)], colour, mixed, noise) == 0) continue;
            const std::int64_t error = lab_distance(target, mixed) + noise;
            if (error < partner_error) {
                partner_error = error;
                partner = b;
            }
        }
        t.partner[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(partner);
        Towards& to = t.towards[static_cast<std::size_t>(i)];
        const Even& b = t.evens[static_cast<std::size_t>(partner)];
        std::int64_t vv = 0;
        for (int k = 0; k < 3; ++k) {
            to.from[k] = static_cast<std::int16_t>(channel(a.rgb, 16 - 8 * k));
            to.v[k] = static_cast<std::int16_t>(channel(b.rgb, 16 - 8 * k) - to.from[k]);
            vv += to.v[k] * to.v[k];
        }
        to.inverse = vv == 0 ? 0 : static_cast<std::uint32_t>((std::uint64_t{1} << 32) / static_cast<std::uint64_t>(vv));
        to.distance = lab_distance(a.lab, b.lab);
    }
    return t;
}

const Tables& tables(Palette16 palette, bool ice) {
    static const Tables* built[2][2] = {};
    const Tables*& t = built[palette == Palette16::xterm][ice];
    if (t == nullptr) t = new Tables(build_tables(palette, ice));  // kept for the process
    return *t;
}

// The dither's threshold of a cell, 0..255: the R2 sequence of the plastic
// number over the cell's column and row, a pattern with no rows or columns
// (a low-discrepancy one, near blue noise), the same in every frame, so that
// a cell changes only where the relief under it does.
int threshold(int col, int row) {
    const std::uint32_t t = static_cast<std::uint32_t>(col) * 3242174889u + static_cast<std::uint32_t>(row) * 2447445413u;
    return static_cast<int>(t >> 24);
}

// The halves of a cell (upper, lower, left, right): their quarters, and the
// half block that shows each in its foreground (the other half of its pair,
// 0 and 1 or 2 and 3, in the background).
constexpr int kHalfQuarters[4][2] = {{0, 1}, {2, 3}, {0, 2}, {1, 3}};
constexpr std::uint8_t kHalfBlocks[4] = {kUpperHalf, kLowerHalf, kLeftHalf, kRightHalf};

// The cell of the 16 colours nearest to four quarters (sRGB, 0..255) in
// CIELAB, the sum of the quarters' squared differences: an even cell, or a
// half block (each half's nearest colour) of the pair of halves below. A
// cell whose colour lies
// between two even cells is one or the other by the dither's threshold, in
// the share that makes an area of such cells that colour.
Cell choose(const int quarters[4][3], const Tables& t, int col, int row) {
    Lab lab[4];
    int mean[3] = {0, 0, 0};
    for (int q = 0; q < 4; ++q) {
        lab[q] = lab_of(quarters[q]);
        for (int k = 0; k < 3; ++k) mean[k] += quarters[q][k];
    }
    for (int k = 0; k < 3; ++k) mean[k] = (mean[k] + 2) / 4;

    // The even cells: the nearest one, mixed with its partner in the share
    // of the mean colour's projection (share_of, with the way to the
    // partner taken from the tables).
    const std::size_t i = static_cast<std::size_t>(level_index(mean[0], mean[1], mean[2]));
    const Even& a = t.evens[t.nearest_even[i]];
    const Even& b = t.evens[t.partner[i]];
    const Towards& to = t.towards[i];
    Lab shown = a.lab;
    int noise = 0, share = 0;
    std::int64_t dv = 0;
    for (int k = 0; k < 3; ++k) dv += (mean[k] - to.from[k]) * to.v[k];
    if (to.inverse != 0 && dv > 0) {
        share = static_cast<int>(std::min<std::uint64_t>(256, static_cast<std::uint64_t>(dv) * 256 * to.inverse >> 32));
        int m[3];
        for (int k = 0; k < 3; ++k) m[k] = to.from[k] + to.v[k] * share / 256;
        shown = lab_of(m);
        noise = static_cast<int>(static_cast<std::int64_t>(to.distance) * share * (256 - share) / 65536 * kMixPenalty >> kMixShift);
    }
    int even_error = 4 * noise;
    for (int q = 0; q < 4; ++q) even_error += lab_distance(lab[q], shown);
    const Even& even = threshold(col, row) < share ? b : a;

    // The half blocks of the pair of halves whose quarters are nearer
    // alike: the upper and lower halves where `across` (the quarters'
    // spread within those halves) is no more than `down`, else the left and
    // right ones; the other pair keeps more of the cell's spread within its
    // halves. Twice a half's error in one colour c is |p + q - 2c|^2 +
    // |p - q|^2 for its quarters p and q, so twice a half block's error is
    // that of the sums of its halves' quarters plus the spread. Where twice
    // the even cell's error is no more than the spread, no half block of the
    // pair can come nearer.
    const int across = lab_distance(lab[0], lab[1]) + lab_distance(lab[2], lab[3]);
    const int down = lab_distance(lab[0], lab[2]) + lab_distance(lab[1], lab[3]);
    const int first = across <= down ? 0 : 2;  // the pair's halves: first and first + 1
    const int spread = std::min(across, down);
    Cell best{even.code, even.fg, even.bg};
    if (2 * even_error <= spread) return best;
    int fg[2], bg[2];
    Lab sum[2];
    for (int k = 0; k < 2; ++k) {
        const int h = first + k;  // the halves 0 and 1, or 2 and 3
        const int n = pair_level_index(quarters[kHalfQuarters[h][0]], quarters[kHalfQuarters[h][1]]);
        fg[k] = t.nearest_fg[static_cast<std::size_t>(n)];
        bg[k] = t.nearest_bg[static_cast<std::size_t>(n)];
        const Lab& lp = lab[kHalfQuarters[h][0]];
        const Lab& lq = lab[kHalfQuarters[h][1]];
        sum[k] = {lp.l + lq.l, lp.a + lq.a, lp.b + lq.b};
    }
    int best_error = 2 * even_error;
    for (int k = 0; k < 2; ++k) {  // the half `k` in the foreground
        const Lab& f = t.lab[fg[k]];
        const Lab& g = t.lab[bg[1 - k]];
        const int error = lab_distance(sum[k], {2 * f.l, 2 * f.a, 2 * f.b}) +
                          lab_distance(sum[1 - k], {2 * g.l, 2 * g.a, 2 * g.b}) + spread;
        if (error < best_error) {
            best_error = error;
            best = {kHalfBlocks[first + k], static_cast<std::uint32_t>(fg[k]), static_cast<std::uint32_t>(bg[1 - k])};
        }
    }
    return best;
}

void set_quarter(int q[3], std::uint32_t rgb) {
    q[0] = channel(rgb, 16);
    q[1] = channel(rgb, 8);
    q[2] = channel(rgb, 0);
}

Cell relief_cell(std::uint32_t upper, std::uint32_t lower, Colours depth) {
    switch (depth) {
        case Colours::true_colour: return {kUpperHalf, upper, lower};
        case Colours::palette_256:
            return {kUpperHalf, static_cast<std::uint32_t>(nearest_256(upper)),
                    static_cast<std::uint32_t>(nearest_256(lower))};
        case Colours::ansi_16: break;  // chosen from the quarters (choose)
    }
    return {};
}

// A character in 24-bit or 256 colours: bright white over the relief behind
// it at half its brightness, standing in for the picture's dark shadow.
Cell character_cell(std::uint8_t code, std::uint32_t behind, Colours depth) {
    const std::uint32_t dim = behind >> 1 & 0x7F7F7F;
    if (depth == Colours::true_colour) return {code, kWhite, dim};
    return {code, static_cast<std::uint32_t>(kWhite256), static_cast<std::uint32_t>(nearest_256(dim))};
}

// The background of a word in the 16 colours, of those under which bright
// white reads: for a relief of little colour (a chroma under kGreyChroma)
// the grey nearest to the lightness of the relief at half its brightness
// (the shadow that 24-bit colour draws: black, or dark grey with iCE
// colours); else the colour nearest to its hue, and to that lightness among
// colours of much the same hue, or black where none is within kHueReach.
// The relief's hue, not its nearest colour in CIELAB: a greyish blue is
// under blue, not under magenta, and a grey under black, not brown.
constexpr double kGreyChroma = 15;  // CIELAB units
constexpr double kHueReach = 60;    // degrees
std::uint32_t word_background(const Sum& relief, const Tables& t) {
    int rgb[3];
    relief.mean_into(rgb);
    const Lab& lab = lab_of(rgb);
    const double chroma = std::sqrt(static_cast<double>(lab.a * lab.a + lab.b * lab.b)) / 4;
    const double hue = angle_degrees(lab.b, lab.a);
    const int dim[3] = {rgb[0] / 2, rgb[1] / 2, rgb[2] / 2};
    const int lightness = lab_of(dim).l;
    int best = 0;
    double best_score = 0;
    for (int c = 0; c < t.backgrounds; ++c) {
        if (!t.readable[c]) continue;
        const bool grey = std::abs(t.lab[c].a) <= 4 && std::abs(t.lab[c].b) <= 4;  // within 1 of no colour
        if (grey != (chroma < kGreyChroma)) continue;
        const double dl = (lightness - t.lab[c].l) / 4.0;
        double score = dl * dl;
        if (!grey) {
            double turn = std::fabs(hue - t.hue[c]);
            if (turn > 180) turn = 360 - turn;
            if (turn > kHueReach) continue;
            score += 4 * turn * turn;
        }
        if (best_score == 0 || score < best_score) {
            best = c;
            best_score = score;
        }
    }
    return static_cast<std::uint32_t>(best);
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

bool readable_background(int index, Palette16 palette) {
    return index >= 0 && index < 16 && contrast(ansi_colour(kBrightWhite16, palette), ansi_colour(index, palette)) >= 4.5;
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
                      Colours16 colours16) {
    const int w = layout.width;
    if (depth == Colours::ansi_16) {
        const Tables& t = tables(colours16.palette, colours16.ice);
        for (int r = 0; r < layout.height; ++r) {
            for (int i = 0; i < w; ++i) {
                int q[4][3];
                set_quarter(q[0], pixels[2 * r * w + i]);
                set_quarter(q[2], pixels[(2 * r + 1) * w + i]);
                for (int k = 0; k < 3; ++k) {
                    q[1][k] = q[0][k];
                    q[3][k] = q[2][k];
                }
                *cells++ = choose(q, t, i, r);
            }
        }
        return;
    }
    for (int r = 0; r < layout.height; ++r) {
        const std::uint32_t* upper = pixels + 2 * r * w;
        const std::uint32_t* lower = upper + w;
        for (int i = 0; i < w; ++i) *cells++ = relief_cell(upper[i], lower[i], depth);
    }
}

void make_text_cells(const std::uint8_t* relief, const std::uint32_t* colours, const intro::TextPage& page,
                     const Layout& layout, Colours depth, Cell* cells, Colours16 colours16) {
    const int w = layout.width, h = layout.height;
    // Kept from call to call: a frame allocates nothing once the size is set.
    static std::vector<Sum> sums;    // four a cell
    static std::vector<bool> taken;  // the cells that hold a character
    static std::vector<int> rows;    // each line's row, -1 when nothing of it is shown
    static int last_width = 0;       // of the cells kept from the last frame (below)
    taken.assign(static_cast<std::size_t>(w * h), false);
    rows.assign(static_cast<std::size_t>(page.count), -1);
    quarter_sums(relief, colours, w, h, sums);
    const auto whole = [&](std::size_t at) {
        Sum s = sums[4 * at];
        for (int k = 1; k < 4; ++k) s.add(sums[4 * at + k]);
        return s;
    };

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
        for (int k = 0; k < length; ++k) {
            const int col = text_column(layout, line.bytes[0], k);
            if (line.bytes[2 + k] != ' ' && col >= 0 && col < w) taken[static_cast<std::size_t>(row * w + col)] = true;
        }
    }

    // The relief, in every cell but in the 16 colours those that hold a
    // character; the characters go over it below. In the 16
    // colours a cell is its quarters' and its place's alone, so a cell whose
    // quarters are those of the last frame is the last frame's cell: it is
    // kept, not chosen again (most of a frame, where the lights barely move
    // the relief).
    const Tables* t = depth == Colours::ansi_16 ? &tables(colours16.palette, colours16.ice) : nullptr;
    static std::vector<std::uint32_t> last_quarters;  // four a cell, 0xRRGGBB; kNotShown: none
    static std::vector<Cell> last_cells;
    static const Tables* last_tables = nullptr;
    if (t != nullptr && (t != last_tables || last_cells.size() != static_cast<std::size_t>(w * h) ||
                         last_width != w)) {
        last_quarters.assign(static_cast<std::size_t>(4 * w * h), kNotShown);
        last_cells.assign(static_cast<std::size_t>(w * h), Cell{});
        last_tables = t;
        last_width = w;
    }
    for (int r = 0; r < h; ++r) {
        for (int i = 0; i < w; ++i) {
            const std::size_t at = static_cast<std::size_t>(r * w + i);
            const Sum* q = &sums[4 * at];
            if (t != nullptr) {
                std::uint32_t* last = &last_quarters[4 * at];
                if (taken[at]) {  // a character goes there
                    last[0] = kNotShown;
                    continue;
                }
                int quarters[4][3];
                bool same = true;
                for (int k = 0; k < 4; ++k) {
                    q[k].mean_into(quarters[k]);
                    const auto rgb = static_cast<std::uint32_t>(quarters[k][0] << 16 | quarters[k][1] << 8 | quarters[k][2]);
                    same = same && rgb == last[k];
                    last[k] = rgb;
                }
                if (!same) last_cells[at] = choose(quarters, *t, i, r);
                cells[at] = last_cells[at];
                continue;
            }
            Sum upper = q[0], lower = q[2];
            upper.add(q[1]);
            lower.add(q[3]);
            cells[at] = relief_cell(upper.mean(), lower.mean(), depth);
        }
    }

    // The characters: bright white, each word on one background.
    for (int n = 0; n < page.count; ++n) {
        const int row = rows[static_cast<std::size_t>(n)];
        if (row < 0) continue;
        const intro::TextLine& line = page.lines[n];
        const int length = intro::record_length(line);
        for (int k = 0; k < length;) {
            if (line.bytes[2 + k] == ' ') {
                ++k;
                continue;
            }
            int end = k;  // the word: k .. end - 1
            Sum under;
            while (end < length && line.bytes[2 + end] != ' ') {
                const int col = text_column(layout, line.bytes[0], end);
                if (col >= 0 && col < w) under.add(whole(static_cast<std::size_t>(row * w + col)));
                ++end;
            }
            const std::uint32_t background = t != nullptr ? word_background(under, *t) : 0;
            for (; k < end; ++k) {
                const int col = text_column(layout, line.bytes[0], k);
                if (col < 0 || col >= w) continue;
                const std::size_t at = static_cast<std::size_t>(row * w + col);
                const std::uint8_t code = line.bytes[2 + k];
                cells[at] = t != nullptr ? Cell{code, static_cast<std::uint32_t>(kBrightWhite16), background}
                                         : character_cell(code, whole(at).mean(), depth);
            }
        }
    }
}

}  // namespace terminal
