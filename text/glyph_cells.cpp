#include "text/glyph_cells.h"

#include "platform/platform.h"

namespace intro {

void expand_font(GlyphCells& cells, const std::uint8_t* font) {
    for (int code = 1; code < 256; ++code) {
        for (int r = 0; r < 8; ++r) {
            const std::uint8_t b = font[8 * code + r];
            std::uint8_t* row = cells.cells[code - 1][r];
            row[0] = 0;
            for (int j = 1; j < 8; ++j) row[j] = (b >> (8 - j)) & 1;
        }
    }
}

void build_glyph_cells(GlyphCells& cells) { expand_font(cells, platform::get_rom_font()); }

}  // namespace intro
