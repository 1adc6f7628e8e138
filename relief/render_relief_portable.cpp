// The portable relief renderer, plain C++ for every build, and the border
// that every renderer clears.
#include "relief/render_relief.h"

namespace intro {
namespace {

constexpr int kWindow = 128;
constexpr std::uint8_t kOutside = 9;  // a light's intensity outside its window

inline int magnitude(int v) { return v < 0 ? -v : v; }

// One light's intensity at a pixel whose row is already known to be inside
// the light's vertical window.
inline std::uint8_t intensity(const LightMap& map, int nx, int ny, int dx, int dy) {
    if (dx < -kWindow || dx > kWindow) return kOutside;
    const int index = (kWindow - magnitude(ny - dy)) * 256 + (kWindow - magnitude(nx - dx));
    return map.levels[static_cast<std::uint16_t>(index)];
}

}  // namespace

void render_relief_portable(FrameBuffer& frame, const HeightMap& heights, const LightMap& light_map,
                            LightPos light1, LightPos light2) {
    const std::uint8_t* h = heights.heights;
    std::uint8_t* out = frame.pixels;

    // The offsets stay far inside int range for any 16-bit light position, and
    // a window test on them gives what the same test on wrapped 16-bit
    // offsets gives, since those never wrap back into -128..128.
    for (int r = 1; r < kHeight - 1; ++r) {
        const int dy1 = r - 1 - light1.y;
        const int dy2 = r - 1 - light2.y;
        const bool rows1 = dy1 >= -kWindow && dy1 <= kWindow;
        const bool rows2 = dy2 >= -kWindow && dy2 <= kWindow;
        int o = r * kWidth + 1;
        for (int c = 1; c < kWidth - 1; ++c, ++o) {
            const int nx = h[o + 1] - h[o - 1];
            const int ny = h[o + kWidth] - h[o - kWidth];
            const std::uint8_t i1 = rows1 ? intensity(light_map, nx, ny, c - light1.x, dy1) : kOutside;
            const std::uint8_t i2 = rows2 ? intensity(light_map, nx, ny, c - light2.x, dy2) : kOutside;
            const int colour = (i1 & 0xF0) + (i2 >> 4);
            out[o] = static_cast<std::uint8_t>(colour >= kBrightestRelief ? kBrightestRelief : colour);
        }
    }

    clear_border(frame);
}

void clear_border(FrameBuffer& frame) {
    std::uint8_t* out = frame.pixels;
    for (int c = 0; c < kWidth; ++c) {
        out[c] = kBlack;
        out[(kHeight - 1) * kWidth + c] = kBlack;
    }
    for (int r = 0; r < kHeight; ++r) {
        out[r * kWidth] = kBlack;
        out[r * kWidth + kWidth - 1] = kBlack;
    }
}

}  // namespace intro
