// terminal/sixel.h - a 320 x 200 screen as one sixel image.
//
// Every screen pixel becomes a block of scale_x x scale_y device pixels. The
// factors come from a ladder that keeps the picture closest to 4:3 for each
// scale_y: scale_x is the whole number nearest 5/6 of it in ratio, so
// (1, 1), (2, 2), (3, 3), (3, 4), (4, 5), (5, 6) (exactly 4:3, 1600 x 1200),
// (6, 7), ...; the small steps keep 16:10, the screen's own shape. The
// largest step that fits is used, centred on the terminal's text area, whose
// image, offsets included, also fits the largest image the terminal takes
// (it shows nothing of a larger one) and kMaxSixelPixels each way. The
// picture keeps off the last cell row: xterm scrolls the screen under any
// image whose last sixel band reaches into it, and clips it where it does
// not scroll. Where images start at the page's corner and never scroll it
// (CTerm with sixel scrolling off, session.h), the last row is used too, and a
// 640 x 400 screen takes the picture at (2, 2); only the whole sixel bands
// within the page are sent then (396 of its 400 rows: CTerm would draw the
// band that crosses the edge over the one before it), and the picture's own
// black border is what the rows left out would have shown.
//
// The image starts at a cell's corner (the cursor's, or the page's); the
// offsets from it are left transparent (P2 = 1), so the picture stands at
// whole device pixels. Its height is the picture's own: the last band's
// rows past it are left unset. Colour registers are the palette indices; each image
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
    int page_height = 0;             // from the page's corner: its rows, to which whole bands are sent; 0: all
};

// The largest image side drawn, whatever the terminal's size.
inline constexpr int kMaxSixelPixels = 4096;

// What a terminal allows of an image.
struct SixelLimits {
    int max_width = 0, max_height = 0;  // the largest image it takes; 0: not said
    bool from_page_corner = false;      // images start at the page's corner, never scrolling it
    bool operator==(const SixelLimits&) const = default;
};

// The ladder's scale_x for a scale_y >= 1.
int sixel_scale_x(int scale_y);

// The layout for a terminal of cols x rows cells of cell_width x cell_height
// pixels (any values: the sizes are bounded here); false when not even
// 320 x 200 device pixels fit.
bool fit_sixel(int cols, int rows, int cell_width, int cell_height, SixelLayout& layout,
               const SixelLimits& limits = {});

// Appends to `out` the cursor's move to the layout's cell and the whole
// image (DCS ... ST) of `screen` (320 x 200 palette indices; colours[index]
// = 0xRRGGBB).
void encode_sixel(const std::uint8_t* screen, const std::uint32_t* colours, const SixelLayout& layout,
                  std::string& out);

}  // namespace terminal
