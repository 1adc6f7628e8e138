// terminal/picture.h - a 320 x 200 screen as terminal cells.
//
// Each cell shows two pixels with the upper half block: its foreground is the
// upper pixel, its background the lower one. The picture keeps the screen's
// proportions, 320 x 200 half cells (a half cell stands for one pixel of the
// 4:3 screen), as large as the terminal allows and centred; it is never
// enlarged, so from 320 x 100 cells on it is pixel for pixel.
//
// Smaller pictures are reduced by averaging: the screen is cut into
// width x pixel_rows boxes on whole pixel boundaries and each output pixel is
// the rounded mean of its box, so every screen pixel counts once and thin
// white text stays visible as a lighter cell.
//
// Colours are 0xRRGGBB. In 256-colour terminals a colour becomes the nearest
// (by squared RGB distance) of entries 16..255 of the standard 256-colour
// palette: the 6 x 6 x 6 cube and the 24 greys. Entries 0..15 are left out
// because every terminal sets them differently.
#pragma once

#include <cstdint>

#include "common/types.h"

namespace terminal {

inline constexpr int kScreenWidth = intro::kWidth;
inline constexpr int kScreenHeight = intro::kHeight;

// Where the picture stands: cells, 0-based, pixel_rows = 2 * height; and
// the terminal's own cells (0: not known), whose last one the printer never
// writes (printer.h).
struct Layout {
    int left = 0;
    int top = 0;
    int width = 0;   // cells = pixels across
    int height = 0;  // cell rows; each holds two pixel rows
    int cols = 0, rows = 0;
};

// The largest centred picture for a terminal of cols x rows cells (both >= 1).
Layout fit_picture(int cols, int rows);

// Averages `screen` (320 x 200 palette indices, colours[index] = 0xRRGGBB)
// into width x pixel_rows colours, row by row, into `out`.
// Needs 1 <= width <= 320 and 1 <= pixel_rows <= 200.
void reduce_picture(const std::uint8_t* screen, const std::uint32_t* colours, int width,
                    int pixel_rows, std::uint32_t* out);

// Channel `shift` (16 red, 8 green, 0 blue) of 0xRRGGBB, and the squared
// distance of two colours over their three channels.
inline int channel(std::uint32_t rgb, int shift) { return static_cast<int>(rgb >> shift & 0xFF); }
int colour_distance(std::uint32_t a, std::uint32_t b);

// The 0xRRGGBB value of entry `index` (16..255) of the 256-colour palette.
std::uint32_t palette_256(int index);

// The entry 16..255 of the 256-colour palette nearest to `rgb`; on a tie the
// lower index.
int nearest_256(std::uint32_t rgb);

}  // namespace terminal
