#include "text/text_line.h"

namespace intro {

void draw_glyph(FrameBuffer& frame, const GlyphCells& cells, std::uint16_t cell, std::uint16_t x,
                std::uint16_t y, std::uint8_t colour) {
    const std::uint8_t(&glyph)[8][8] = cells.cells[cell];
    const std::uint32_t p = static_cast<std::uint32_t>(y) * kWidth + x;
    const bool inside = p + 7 * kWidth + 7 < kPixels;
    for (int r = 0; r < 8; ++r) {
        std::uint64_t ink;
        __builtin_memcpy(&ink, glyph[r], 8);
        if (ink == 0) continue;  // blanks and empty rows cost one test
        const std::uint32_t row = p + static_cast<std::uint32_t>(r) * kWidth;
        if (inside) {
            // A select per pixel rather than a branch: background pixels are
            // rewritten with what they hold.
            std::uint8_t* out = frame.pixels + row;
            for (int j = 0; j < 8; ++j) out[j] = glyph[r][j] != 0 ? colour : out[j];
            continue;
        }
        for (int j = 0; j < 8; ++j) {
            if (glyph[r][j] != 0 && row + j < kPixels) frame.pixels[row + j] = colour;
        }
    }
}

void draw_text_line(FrameBuffer& frame, const GlyphCells& cells, const std::uint8_t* record,
                    std::uint8_t face, std::uint8_t shadow) {
    auto pen_x = static_cast<std::uint16_t>(2 * record[0]);
    const std::uint16_t pen_y = record[1];
    for (int k = 0; k < kMaxLineChars; ++k) {
        const std::uint8_t code = record[2 + k];
        if (code == 0) return;
        const auto cell = static_cast<std::uint16_t>(code - 1);
        draw_glyph(frame, cells, cell, static_cast<std::uint16_t>(pen_x + 1),
                   static_cast<std::uint16_t>(pen_y + 1), shadow);
        draw_glyph(frame, cells, cell, pen_x, pen_y, face);
        pen_x = static_cast<std::uint16_t>(pen_x + 8);
    }
}

}  // namespace intro
