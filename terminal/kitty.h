// terminal/kitty.h - a 320 x 200 screen in the kitty graphics protocol.
//
// Each frame is sent as 24-bit RGB (the palette expanded), compressed with
// zlib and base64-coded in chunks of at most 4096 bytes, and placed at the
// cursor over a cell area that the terminal scales it to: the largest area
// closest to 4:3 that fits, centred. The cursor does not move (C=1), so
// nothing scrolls, and the terminal sends no answers (q=2).
//
// Two image ids take turns: a frame is sent and placed under one while the
// other still shows the frame before, which is deleted (with its data)
// right after. Terminals blank an image whose id is sent again until the new
// data is decoded; with two ids, inside synchronized output, the picture
// changes from one whole frame to the next and never more than two images
// are kept.
#pragma once

#include <cstdint>
#include <string>

namespace terminal {

inline constexpr std::uint32_t kKittyImageIds[2] = {0x56420001u, 0x56420002u};

struct KittyLayout {
    int left = 0, top = 0;       // the area's first cell, 0-based
    int cols = 0, rows = 0;      // its size in cells
};

// The area for a terminal of cols x rows cells of cell_width x cell_height
// pixels (all >= 1).
KittyLayout fit_kitty(int cols, int rows, int cell_width, int cell_height);

// Appends the frame `screen` (320 x 200 palette indices, colours[index] =
// 0xRRGGBB) under image id kKittyImageIds[turn], placed at the layout's
// first cell, then the deletion of the other id's image.
void encode_kitty(const std::uint8_t* screen, const std::uint32_t* colours, const KittyLayout& layout,
                  int turn, std::string& out);

// Appends the deletion of both images, as the terminal is given back.
void append_kitty_deletion(std::string& out);

}  // namespace terminal
