// text/glyph_cells.h - the 8 x 8 font expanded to one byte per pixel.
//
// Cell c - 1 is built from font character c (1..255). Column j of a cell row
// holds bit 8 - j of the font's row byte, column 0 always background: every
// glyph stands one pixel right of its place in the font, and the font's
// rightmost pixel column (bit 0) is never shown.
#pragma once

#include <cstdint>

#include "common/types.h"

namespace intro {

// Expands `font` (256 characters of 8 row bytes, bit 7 leftmost).
void expand_font(GlyphCells& cells, const std::uint8_t* font);

// Expands the font that the platform reports.
void build_glyph_cells(GlyphCells& cells);

}  // namespace intro
