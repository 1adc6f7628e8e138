#include "terminal/sixel.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "terminal/description.h"
#include "terminal/modes.h"
#include "terminal/picture.h"

namespace terminal {
namespace {

void append_number(std::string& out, int n) {
    char digits[12];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

// `count` sixels of one pattern: "!n" and the sixel where that is shorter.
void append_run(std::string& out, int count, char sixel) {
    if (count > 3) {
        out += '!';
        append_number(out, count);
        out += sixel;
    } else {
        out.append(static_cast<std::size_t>(count), sixel);
    }
}

int percent(std::uint32_t level) { return static_cast<int>((level * 100 + 127) / 255); }

}  // namespace

int sixel_scale_x(int scale_y) {
    // The candidates floor(5b/6) and one more; the lower is nearer 4:3 in
    // ratio when 5b / (6 lo) < 6 hi / (5b), i.e. 25 b^2 < 36 lo hi.
    const int lo = 5 * scale_y / 6, hi = lo + 1;
    if (lo == 0) return 1;
    return 25 * scale_y * scale_y < 36 * lo * hi ? lo : hi;
}

bool fit_sixel(int cols, int rows, int cell_width, int cell_height, SixelLayout& layout,
               const SixelLimits& limits) {
    if (cols < 1 || rows < 2 || cell_width < 1 || cell_height < 1) return false;
    // In 64 bits: a terminal may claim any size.
    const long long width = static_cast<long long>(cols) * cell_width;
    const long long height = static_cast<long long>(rows) * cell_height;
    const long long usable_height = limits.from_page_corner ? height : height - cell_height;
    long long max_w = kMaxSixelPixels, max_h = kMaxSixelPixels;
    if (limits.max_width > 0) max_w = std::min<long long>(max_w, limits.max_width);
    if (limits.max_height > 0) max_h = std::min<long long>(max_h, limits.max_height);
    // The largest step within the screen and the limits; the image holds
    // the offsets too, so a step is tried in place.
    int scale_y = 1;
    while (static_cast<long long>(kScreenHeight) * (scale_y + 1) <= std::min(usable_height, max_h) &&
           static_cast<long long>(kScreenWidth) * sixel_scale_x(scale_y + 1) <= std::min(width, max_w)) {
        ++scale_y;
    }
    for (; scale_y >= 1; --scale_y) {
        const int scale_x = sixel_scale_x(scale_y);
        const long long w = static_cast<long long>(kScreenWidth) * scale_x;
        const long long h = static_cast<long long>(kScreenHeight) * scale_y;
        if (h > usable_height || w > width) continue;
        const long long x = (width - w) / 2;
        const long long y = std::min((height - h) / 2, usable_height - h);
        SixelLayout l;
        l.scale_x = scale_x;
        l.scale_y = scale_y;
        if (limits.from_page_corner) {
            l.offset_x = static_cast<int>(x);
            l.offset_y = static_cast<int>(y);
            l.page_height = static_cast<int>(std::min<long long>(height, kMaxSixelPixels));
        } else {
            l.left = static_cast<int>(x / cell_width);
            l.offset_x = static_cast<int>(x % cell_width);
            l.top = static_cast<int>(y / cell_height);
            l.offset_y = static_cast<int>(y % cell_height);
        }
        if (l.offset_x + w <= max_w && l.offset_y + h <= max_h) {
            layout = l;
            return true;
        }
    }
    return false;
}

void encode_sixel(const std::uint8_t* screen, const std::uint32_t* colours, const SixelLayout& layout,
                  std::string& out) {
    const int sx = layout.scale_x, sy = layout.scale_y;
    int height = layout.offset_y + kScreenHeight * sy;
    if (layout.page_height > 0) height = std::min(height, layout.page_height / 6 * 6);

    out += "\x1b[";
    append_number(out, layout.top + 1);
    out += ';';
    append_number(out, layout.left + 1);
    out += 'H';
    // DCS 0;1;0 q: transparent where no sixel is drawn; pixels 1:1.
    out += "\x1bP0;1;0q\"1;1;";
    append_number(out, layout.offset_x + kScreenWidth * sx);
    out += ';';
    append_number(out, height);

    std::array<bool, 256> used{};
    for (int i = 0; i < kScreenWidth * kScreenHeight; ++i) used[screen[i]] = true;
    for (int c = 0; c < 256; ++c) {
        if (!used[static_cast<std::size_t>(c)]) continue;
        const std::uint32_t rgb = colours[c];
        out += '#';
        append_number(out, c);
        out += ";2;";
        append_number(out, percent(rgb >> 16 & 0xFF));
        out += ';';
        append_number(out, percent(rgb >> 8 & 0xFF));
        out += ';';
        append_number(out, percent(rgb & 0xFF));
    }

    // For one band: each colour's six-bit pattern in each screen column, and
    // the columns it spans.
    static std::uint8_t bits[256][kScreenWidth];
    std::array<int, 256> first{}, last{};
    std::array<std::uint8_t, 256> order{};  // the band's colours, as met
    std::array<bool, 256> in_band{};

    for (int band_top = 0; band_top < height; band_top += 6) {
        int count = 0;
        for (int bit = 0; bit < 6; ++bit) {
            const int y = band_top + bit - layout.offset_y;
            if (y < 0 || y >= kScreenHeight * sy) continue;
            const std::uint8_t* row = screen + (y / sy) * kScreenWidth;
            for (int x = 0; x < kScreenWidth; ++x) {
                const std::uint8_t c = row[x];
                if (!in_band[c]) {
                    in_band[c] = true;
                    order[static_cast<std::size_t>(count++)] = c;
                    std::fill(std::begin(bits[c]), std::end(bits[c]), std::uint8_t{0});
                    first[c] = x;
                    last[c] = x;
                }
                bits[c][x] |= static_cast<std::uint8_t>(1 << bit);
                last[c] = std::max(last[c], x);
                first[c] = std::min(first[c], x);
            }
        }
        for (int i = 0; i < count; ++i) {
            const std::uint8_t c = order[static_cast<std::size_t>(i)];
            in_band[c] = false;
            out += '#';
            append_number(out, c);
            append_run(out, layout.offset_x + first[c] * sx, '?');
            for (int x = first[c]; x <= last[c];) {
                int end = x + 1;
                while (end <= last[c] && bits[c][end] == bits[c][x]) ++end;
                append_run(out, (end - x) * sx, static_cast<char>(63 + bits[c][x]));
                x = end;
            }
            if (i + 1 < count) out += '$';  // back to the band's start for the next colour
        }
        if (band_top + 6 < height) out += '-';
    }
    out += "\x1b\\";
}

// The sixel mode's entry: one image a frame, where its pixels fit.
namespace {

SixelLayout g_layout;

bool lay_out(const Area& area) {
    return fit_sixel(area.cols, area.rows, area.cell_width, area.cell_height, g_layout, area.sixel);
}

void encode(const std::uint8_t* screen, const std::uint32_t* colours, std::string& out) {
    encode_sixel(screen, colours, g_layout, out);
}

void clear(std::string&) {}

// A CTerm's screen as cells of one pixel: its graphics where it said them,
// else its cells of its own font. Its images start at the page's corner with
// its sixel scrolling off (session.h), so the whole screen is the picture's,
// and the mode uses the largest step of the sixel ladder that fits it,
// centred, in an image of at most kMaxSixelPixels a side, offsets included.
// Any other terminal's area is its cells, the picture off their last row.
Area area_for(const Description& terminal) {
    Area area = terminal.area();
    if (!terminal.answers.cterm) return area;
    area.cols *= area.cell_width;
    area.rows *= area.cell_height;
    if (terminal.answers.graphic_width > 0 && terminal.answers.graphic_height > 0) {
        area.cols = terminal.answers.graphic_width;
        area.rows = terminal.answers.graphic_height;
    }
    area.cell_width = area.cell_height = 1;
    return area;
}

// A CTerm with pixel operations (its own attribute 4), or a terminal that
// said sixel (attribute 4) with colour registers enough (or did not say how
// many) and its pixels; and the picture fits its area.
bool draws_for(const Description& terminal) {
    const Answers& a = terminal.answers;
    const bool says = a.cterm ? a.pixel_operations
                              : a.sixel && (a.colour_registers == 0 || a.colour_registers >= 256) &&
                                    terminal.pixels_known();
    SixelLayout layout;
    const Area area = area_for(terminal);
    return says && fit_sixel(area.cols, area.rows, area.cell_width, area.cell_height, layout, area.sixel);
}

}  // namespace

extern const Mode kSixelMode{"sixel", draws_for, area_for, lay_out, encode, clear, false};

}  // namespace terminal
