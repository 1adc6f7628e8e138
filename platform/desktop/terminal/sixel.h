// platform/desktop/terminal/sixel.h - a 320 x 200 screen as one sixel image.
//
// Every screen pixel becomes a block of scale_x x scale_y device pixels. The
// factors come from a ladder that keeps the picture closest to 4:3 for each
// scale_y: scale_x is the whole number nearest 5/6 of it in ratio, so
// (1, 1), (2, 2), (3, 3), (3, 4), (4, 5), (5, 6) (exactly 4:3, 1600 x 1200),
// (6, 7), ...; the small steps keep 16:10, the screen's own shape. The
// largest step that fits is used, centred on the terminal's text area. The
// picture keeps off the last cell row: a terminal that puts the cursor below
// an image would otherwise scroll the screen at every frame.
//
// The image starts at a cell's corner (the cursor's); the offsets inside
// that cell are left transparent (P2 = 1), so the picture stands at whole
// device pixels. Colour registers are the palette indices; each image
// defines those it uses (RGB in percent, nearest), since many terminals
// give every image registers of its own. Bands of six device rows are
// written colour by colour, run-length coded, each colour only from its
// first to its last column.
#pragma once

#include <cstdint>
#include <string>

namespace terminal {

struct SixelLayout {
    int scale_x = 1, scale_y = 1;    // device pixels per screen pixel
    int left = 0, top = 0;           // the cell the image starts at, 0-based
    int offset_x = 0, offset_y = 0;  // device pixels from its corner to the picture
};

// The ladder's scale_x for a scale_y >= 1.
int sixel_scale_x(int scale_y);

// The layout for a terminal of cols x rows cells of cell_width x cell_height
// pixels; false when not even 320 x 200 device pixels fit.
bool fit_sixel(int cols, int rows, int cell_width, int cell_height, SixelLayout& layout);

// Appends to `out` the cursor's move to the layout's cell and the whole
// image (DCS ... ST) of `screen` (320 x 200 palette indices; colours[index]
// = 0xRRGGBB).
void encode_sixel(const std::uint8_t* screen, const std::uint32_t* colours, const SixelLayout& layout,
                  std::string& out);

}  // namespace terminal
