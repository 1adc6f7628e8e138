#include "platform/dos/tests/screen_check.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "common/types.h"
#include "platform/shared/host_font.h"
#include "text/pages.h"

namespace dos_check {
namespace {

constexpr int kW = intro::kWidth;
constexpr int kH = intro::kHeight;

// The intro's colour table by its rule: entry 16a + b is (4a, 4a, 4b), with
// the text shadow 254 at (16, 16, 16) and the text face 255 at (63, 63, 63).
std::array<std::uint8_t, 3> level_of(std::uint8_t e) {
    if (e == 254) return {16, 16, 16};
    if (e == 255) return {63, 63, 63};
    const auto a = static_cast<std::uint8_t>(4 * (e >> 4));
    return {a, a, static_cast<std::uint8_t>(4 * (e & 15))};
}

// The page a frame carries: 2 while bit 6 of its 8-bit counter is set.
int page_of_frame(std::uint32_t frame) { return (frame & 0x40) != 0 ? 2 : 1; }

int lines_of(const Screen& shot) { return kH * shot.scale; }

// Pixel x of the screenshot's scan line `line` against the frame's row.
bool pixel_equal(const Screen& shot, const std::uint8_t* frame, int line, int x) {
    const auto l = level_of(frame[line / shot.scale * kW + x]);
    const std::uint8_t* s = &shot.levels[3 * (line * kW + x)];
    return s[0] == l[0] && s[1] == l[1] && s[2] == l[2];
}

std::vector<bool> matching_lines(const Screen& shot, const std::uint8_t* frame) {
    std::vector<bool> lines(lines_of(shot));
    for (int line = 0; line < lines_of(shot); ++line) {
        bool same = true;
        for (int x = 0; x < kW && same; ++x) same = pixel_equal(shot, frame, line, x);
        lines[line] = same;
    }
    return lines;
}

// A character's cell on the screen: face and shadow ink lie in columns
// x0 + 1 .. x0 + 8 and in frame rows y0 .. y0 + 8, screen rows one higher.
struct Cell {
    int x0, y0;
    std::uint8_t code;
};

std::vector<Cell> cells_of_page(int page) {
    std::vector<Cell> cells;
    const intro::TextPage p = intro::text_page(page);
    for (int i = 0; i < p.count; ++i) {
        const std::uint8_t* b = p.lines[i].bytes;
        for (int k = 0; k < intro::kMaxLineChars && b[2 + k] != 0; ++k) {
            cells.push_back({2 * b[0] + 8 * k, b[1] - 1, b[2 + k]});
        }
    }
    return cells;
}

const Cell* cell_at(const std::vector<Cell>& cells, int x, int y) {
    for (const Cell& c : cells) {
        if (x >= c.x0 + 1 && x <= c.x0 + 8 && y >= c.y0 && y <= c.y0 + 8) return &c;
    }
    return nullptr;
}

// The face ink (level 63 white, which nothing else shows) of a cell, as 8 row
// bytes in the font's layout (cell column j is font bit 8 - j, bit 0 is never
// drawn); false where the cell leaves the screen.
bool face_of(const Screen& shot, const Cell& c, std::array<std::uint8_t, 8>& rows) {
    for (int r = 0; r < 8; ++r) {
        rows[r] = 0;
        for (int j = 1; j < 8; ++j) {
            const int x = c.x0 + j, y = c.y0 + r;
            if (x >= kW || y < 0 || y >= kH) return false;
            const std::uint8_t* s = &shot.levels[3 * (y * shot.scale * kW + x)];
            if (s[0] == 63 && s[1] == 63 && s[2] == 63) rows[r] |= static_cast<std::uint8_t>(1 << (8 - j));
        }
    }
    return true;
}

std::string code_name(std::uint8_t code) {
    char buf[24];
    if (code > 32 && code < 127) {
        std::snprintf(buf, sizeof buf, "'%c' (%u)", code, code);
    } else {
        std::snprintf(buf, sizeof buf, "code %u", code);
    }
    return buf;
}

}  // namespace

bool load_screenshot(const std::string& path, Screen& screen, std::string& error) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = path + ": not a readable PNG (" + image.message + ")";
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
        error = path + ": cannot decode (" + image.message + ")";
        png_image_free(&image);
        return false;
    }
    const int w = static_cast<int>(image.width), h = static_cast<int>(image.height);
    const int sx = w / kW, sy = h / kH;
    if (sx < 1 || sy < 1 || w != sx * kW || h != sy * kH) {
        error = path + ": " + std::to_string(w) + " x " + std::to_string(h) +
                " pixels is no whole multiple of 320 x 200 (is the display in mode 13h?)";
        return false;
    }
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = &rgb[3 * (y * w + x)];
            const std::uint8_t* q = &rgb[3 * (y * w + x / sx * sx)];
            if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) {
                error = path + ": pixels are not repeated across " + std::to_string(sx) +
                        " columns, so the picture is not a scaled 320 x 200 screen";
                return false;
            }
        }
    }
    // 8-bit components back to the table's 6-bit levels. Displays scale them
    // differently (v * 255 / 63 here, 247 for 60 there), so each component
    // goes to the nearest of the levels that the intro's colours use: the
    // multiples of 4 up to 60, and 63.
    std::array<std::uint8_t, 256> level_of_component{};
    for (int c = 0; c < 256; ++c) {
        int best = 0;
        for (int l = 0; l <= 63; l = l == 60 ? 63 : l + 4) {
            if (std::abs(l * 255 - c * 63) < std::abs(best * 255 - c * 63)) best = l;
        }
        level_of_component[c] = static_cast<std::uint8_t>(best);
    }
    screen.scale = sy;
    screen.levels.assign(static_cast<std::size_t>(3) * kW * h, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < kW; ++x) {
            for (int c = 0; c < 3; ++c) {
                screen.levels[3 * (y * kW + x) + c] = level_of_component[rgb[3 * (y * w + x * sx) + c]];
            }
        }
    }
    return true;
}

Screen screen_of(const std::uint8_t* indices) {
    Screen s;
    for (int i = 0; i < kW * kH; ++i) {
        const auto l = level_of(indices[i]);
        std::copy(l.begin(), l.end(), &s.levels[3 * i]);
    }
    return s;
}

Matcher::Matcher(const Screen& shot) : shot_(shot) {
    const std::vector<std::uint8_t> start_up(kW * kH, intro::kBlack);
    add_frame(start_up.data());
}

void Matcher::add_frame(const std::uint8_t* indices) {
    const std::uint32_t n = next_frame_++;
    std::vector<bool> lines = matching_lines(shot_, indices);
    current_.assign(indices, indices + kW * kH);
    if (n > 0) {
        int covered = 0;
        for (int line = 0; line < lines_of(shot_); ++line) covered += previous_lines_[line] || lines[line];
        if (covered > best_covered_) {
            best_covered_ = covered;
            best_frame_ = n - 1;
            best_first_ = previous_;
            best_second_ = current_;
        }
    }
    previous_lines_ = std::move(lines);
    previous_.swap(current_);
}

Verdict Matcher::verdict() const {
    Verdict v;
    if (std::all_of(shot_.levels.begin(), shot_.levels.end(), [](std::uint8_t l) { return l == 0; })) {
        v.blank = true;
        v.problem = "the screen is black all over: no frame has been presented yet";
        return v;
    }
    if (best_covered_ < 0) {
        v.problem = "no frame to compare with";
        return v;
    }
    v.frame = best_frame_;
    if (best_covered_ == lines_of(shot_)) {
        v.matches = true;
        return v;
    }
    // Rows that match neither frame: every differing pixel must lie in a
    // character's cell, in the frame (f or f + 1) that the row is closer to.
    const std::uint32_t frame_no[2] = {best_frame_, best_frame_ + 1};
    const std::vector<std::uint8_t>* frames[2] = {&best_first_, &best_second_};
    std::vector<Cell> page_cells[2];
    for (int i = 0; i < 2; ++i) {
        if (frame_no[i] > 0) page_cells[i] = cells_of_page(page_of_frame(frame_no[i]));
    }
    std::set<std::uint8_t> suspects;
    std::set<int> suspect_pages;
    for (int line = 0; line < lines_of(shot_); ++line) {
        int miss[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            for (int x = 0; x < kW; ++x) miss[i] += !pixel_equal(shot_, frames[i]->data(), line, x);
        }
        if (miss[0] == 0 || miss[1] == 0) continue;
        // The picture may have been taken while the copy to the screen was
        // inside this row: then it holds one frame up to some column and the
        // other from there on. A pixel is explained by a frame when it equals
        // that frame's or lies in a character's cell on that frame's page
        // (where another font may draw it differently). Of the whole row as
        // either frame and every split in either order, take the one that
        // leaves the fewest pixels unexplained and, of those, the fewest that
        // differ: a tear is a better account of a row than a font.
        const int y = line / shot_.scale;
        int cost[2][kW];  // per pixel: 1000 when unexplained, +1 when it differs
        int total[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            for (int x = 0; x < kW; ++x) {
                const bool equal = pixel_equal(shot_, frames[i]->data(), line, x);
                cost[i][x] = equal ? 0 : (cell_at(page_cells[i], x, y) != nullptr ? 1 : 1000);
                total[i] += cost[i][x];
            }
        }
        // split 0: the whole row is frame 1 - first.
        int split = 0, first = total[0] <= total[1] ? 1 : 0, fewest = std::min(total[0], total[1]);
        for (int before = 0; before < 2; ++before) {
            const int after = 1 - before;
            for (int x = 0, left = 0, right = total[after]; x < kW; ++x) {
                left += cost[before][x];
                right -= cost[after][x];
                if (left + right < fewest) {
                    fewest = left + right;
                    split = x + 1;
                    first = before;
                }
            }
        }
        if (fewest == 0) continue;
        for (int x = 0; x < kW; ++x) {
            const int i = x < split ? first : 1 - first;
            if (pixel_equal(shot_, frames[i]->data(), line, x)) continue;
            const Cell* c = cell_at(page_cells[i], x, y);
            if (c == nullptr) {
                v.problem = "screen row " + std::to_string(y) + " matches neither frame " +
                            std::to_string(frame_no[0]) + " nor " + std::to_string(frame_no[1]) +
                            " (the closest pair; " + std::to_string(lines_of(shot_) - best_covered_) +
                            " scan lines differ), first at pixel (" + std::to_string(x) + ", " +
                            std::to_string(y) + "), outside any character";
                return v;
            }
            suspects.insert(c->code);
            suspect_pages.insert(page_of_frame(frame_no[i]));
        }
    }
    // Each suspect must show one face shape throughout, unlike the host font's.
    for (std::uint8_t code : suspects) {
        bool seen = false;
        std::array<std::uint8_t, 8> shape{};
        for (int page : suspect_pages) {
            for (const Cell& c : cells_of_page(page)) {
                if (c.code != code) continue;
                std::array<std::uint8_t, 8> rows{};
                if (!face_of(shot_, c, rows)) continue;
                if (seen && rows != shape) {
                    v.problem = code_name(code) + " differs from frames " + std::to_string(frame_no[0]) +
                                " and " + std::to_string(frame_no[1]) +
                                " and is not drawn alike wherever it stands: not a font difference";
                    return v;
                }
                shape = rows;
                seen = true;
            }
        }
        bool host_shape = seen;
        for (int r = 0; r < 8 && host_shape; ++r) host_shape = shape[r] == (host_font_8x8[8 * code + r] & 0xFE);
        if (host_shape) {
            v.problem = code_name(code) + " has the host font's face shape yet its cells differ from frames " +
                        std::to_string(frame_no[0]) + " and " + std::to_string(frame_no[1]);
            return v;
        }
        v.font_differs.push_back(code);
    }
    v.matches = true;
    return v;
}

}  // namespace dos_check
