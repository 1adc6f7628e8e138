#include "terminal/picture.h"

#include <initializer_list>

namespace terminal {
namespace {

constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};


// The cube level nearest to v; a tie goes to the lower level.
int nearest_level(int v) {
    int best = 0;
    for (int i = 1; i < 6; ++i) {
        const int d = v - kCubeLevels[i];
        const int b = v - kCubeLevels[best];
        if (d * d < b * b) best = i;
    }
    return best;
}

}  // namespace

int colour_distance(std::uint32_t a, std::uint32_t b) {
    int sum = 0;
    for (int shift : {16, 8, 0}) {
        const int d = channel(a, shift) - channel(b, shift);
        sum += d * d;
    }
    return sum;
}

Layout fit_picture(int cols, int rows) {
    // Width first; the pixel rows follow from the 320 : 200 proportion,
    // rounded to a whole number of cell rows.
    Layout l;
    l.width = cols < kScreenWidth ? cols : kScreenWidth;
    l.height = (l.width * kScreenHeight / 2 + kScreenWidth / 2) / kScreenWidth;
    const int max_height = rows < kScreenHeight / 2 ? rows : kScreenHeight / 2;
    if (l.height > max_height) {
        l.height = max_height;
        l.width = (2 * l.height * kScreenWidth + kScreenHeight / 2) / kScreenHeight;
    }
    if (l.width < 1) l.width = 1;
    if (l.height < 1) l.height = 1;
    l.left = (cols - l.width) / 2;
    l.top = (rows - l.height) / 2;
    l.cols = cols;
    l.rows = rows;
    return l;
}

void reduce_picture(const std::uint8_t* screen, const std::uint32_t* colours, int width,
                    int pixel_rows, std::uint32_t* out) {
    for (int j = 0; j < pixel_rows; ++j) {
        const int y0 = j * kScreenHeight / pixel_rows;
        const int y1 = (j + 1) * kScreenHeight / pixel_rows;
        for (int i = 0; i < width; ++i) {
            const int x0 = i * kScreenWidth / width;
            const int x1 = (i + 1) * kScreenWidth / width;
            std::uint32_t r = 0, g = 0, b = 0;
            for (int y = y0; y < y1; ++y) {
                const std::uint8_t* row = screen + y * kScreenWidth;
                for (int x = x0; x < x1; ++x) {
                    const std::uint32_t c = colours[row[x]];
                    r += c >> 16 & 0xFF;
                    g += c >> 8 & 0xFF;
                    b += c & 0xFF;
                }
            }
            const auto n = static_cast<std::uint32_t>((y1 - y0) * (x1 - x0));
            r = (r + n / 2) / n;
            g = (g + n / 2) / n;
            b = (b + n / 2) / n;
            *out++ = r << 16 | g << 8 | b;
        }
    }
}

std::uint32_t palette_256(int index) {
    if (index >= 232) {
        const auto v = static_cast<std::uint32_t>(8 + 10 * (index - 232));
        return v << 16 | v << 8 | v;
    }
    const int i = index - 16;
    const auto r = static_cast<std::uint32_t>(kCubeLevels[i / 36]);
    const auto g = static_cast<std::uint32_t>(kCubeLevels[i / 6 % 6]);
    const auto b = static_cast<std::uint32_t>(kCubeLevels[i % 6]);
    return r << 16 | g << 8 | b;
}

int nearest_256(std::uint32_t rgb) {
    // Squared distance separates by channel, so the nearest cube entry has the
    // nearest level in each; the nearest grey is the one nearest to the mean.
    const int cube = 16 + 36 * nearest_level(channel(rgb, 16)) + 6 * nearest_level(channel(rgb, 8)) +
                     nearest_level(channel(rgb, 0));
    const int sum = channel(rgb, 16) + channel(rgb, 8) + channel(rgb, 0);
    // Grey k is 8 + 10k: step up while 3 * the next grey is nearer to the
    // sum, a tie going to the lower grey.
    int k = 0;
    while (k < 23 && 2 * sum > 3 * (16 + 10 * (2 * k + 1))) ++k;
    const int grey = 232 + k;
    return colour_distance(rgb, palette_256(grey)) < colour_distance(rgb, palette_256(cube)) ? grey : cube;
}

}  // namespace terminal
