// driver/palette.h - the colour table.
//
// Entry e = 16a + b holds (4a, 4a, 4b) in 6-bit levels: the high four bits of
// a pixel's colour are light 1's level (red and green together: yellow), the
// low four bits light 2's (blue). load_palette writes all 256 entries, then
// replaces 254 with the text shadow (16, 16, 16) and 255 with the text face
// (63, 63, 63), which the relief never uses.
#pragma once

#include <cstdint>

namespace intro {

struct PaletteTable {
    std::uint8_t rgb[768];  // entry e at 3e: red, green, blue
};

extern const PaletteTable kPaletteTable;

void load_palette();

}  // namespace intro
