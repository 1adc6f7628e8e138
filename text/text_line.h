// text/text_line.h - white text with a dark drop shadow.
//
// draw_glyph puts the ink of one glyph cell at (x, y) in one colour and
// leaves its background pixels as they are. draw_text_line draws a record
// (column byte, row byte, codes, 0): character k at x = 2 * column byte + 8k,
// first its shadow one pixel right and one down, then its face, so the face
// covers its own shadow. At most 50 characters are read; nothing behind the
// 50th is touched.
//
// Addressing is linear, so a cell past column 319 continues at the left of
// the next row down. Ink whose offset would be 64000 or more falls outside the
// FrameBuffer and is dropped, never written.
#pragma once

#include <cstdint>

#include "common/types.h"

namespace intro {

void draw_glyph(FrameBuffer& frame, const GlyphCells& cells, std::uint16_t cell, std::uint16_t x,
                std::uint16_t y, std::uint8_t colour);

void draw_text_line(FrameBuffer& frame, const GlyphCells& cells, const std::uint8_t* record,
                    std::uint8_t face, std::uint8_t shadow);

}  // namespace intro
