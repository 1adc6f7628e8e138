// platform/shared/colour_level.h - a colour table level at a host's depth.
//
// The intro's colour table holds 6-bit levels (0..63); hosts that show it
// with 8 bits a component scale each level once, when the table is loaded:
// v * 255 / 63, rounded to nearest (63 is odd, so no level lies half way).
#pragma once

#include <cstdint>

namespace hosted {

constexpr std::uint8_t scale_level(std::uint8_t v) {
    return static_cast<std::uint8_t>((v * 255 + 31) / 63);
}

}  // namespace hosted
