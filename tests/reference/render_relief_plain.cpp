#include "tests/reference/render_relief_plain.h"

#include <cstdint>

namespace reference {
namespace {

std::uint8_t light_intensity(const intro::LightMap& map, std::int16_t nx, std::int16_t ny, int c, int r,
                             intro::LightPos light) {
    const auto dx = static_cast<std::int16_t>(c - light.x);
    const auto dy = static_cast<std::int16_t>(r - 1 - light.y);
    if (dx < -128 || dx > 128 || dy < -128 || dy > 128) return 9;
    const int ay = ny - dy < 0 ? dy - ny : ny - dy;
    const int ax = nx - dx < 0 ? dx - nx : nx - dx;
    const int row_part = 128 - ay;
    const int column_part = 128 - ax;
    const auto index = static_cast<std::uint16_t>(row_part * 256 + column_part);
    return map.levels[index];
}

}  // namespace

void render_relief_plain(intro::FrameBuffer& frame, const intro::HeightMap& heights,
                         const intro::LightMap& light_map, intro::LightPos light1,
                         intro::LightPos light2) {
    const std::uint8_t* h = heights.heights;
    for (int r = 1; r <= 198; ++r) {
        for (int c = 1; c <= 318; ++c) {
            const int o = 320 * r + c;
            const auto nx = static_cast<std::int16_t>(h[o + 1] - h[o - 1]);
            const auto ny = static_cast<std::int16_t>(h[o + 320] - h[o - 320]);
            const std::uint8_t i1 = light_intensity(light_map, nx, ny, c, r, light1);
            const std::uint8_t i2 = light_intensity(light_map, nx, ny, c, r, light2);
            std::uint8_t colour = static_cast<std::uint8_t>((i1 & 0xF0) + (i2 >> 4));
            if (colour >= 253) colour = 253;
            frame.pixels[o] = colour;
        }
    }
    for (int o = 0; o < 320; ++o) frame.pixels[o] = 0;
    for (int o = 63680; o < 64000; ++o) frame.pixels[o] = 0;
    for (int r = 0; r < 200; ++r) frame.pixels[320 * r] = 0;
    for (int r = 0; r < 200; ++r) frame.pixels[320 * r + 319] = 0;
}

}  // namespace reference
