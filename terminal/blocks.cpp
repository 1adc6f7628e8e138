// The half-block mode: the picture reduced to the terminal's cells
// (picture.h) and only the cells that changed sent (output.h). In 16 colours
// or in code page 437 the cells are text cells (text_picture.h), which have
// the lower half block and the shades besides.
#include <vector>

#include "terminal/modes.h"
#include "terminal/picture.h"
#include "terminal/text_picture.h"

namespace terminal {
namespace {

Layout g_layout;
Colours g_colours = Colours::palette_256;
Charset g_charset = Charset::utf8;
bool g_as_text = false;
std::vector<std::uint32_t> g_pixels;
std::vector<Cell> g_next;
std::vector<Cell> g_shown;
std::vector<TextCell> g_next_text;
std::vector<TextCell> g_shown_text;

// Always fits; every cell is sent again at the next frame.
bool lay_out(const Area& area) {
    g_layout = fit_picture(area.cols, area.rows);
    g_colours = area.colours;
    g_charset = area.charset;
    g_as_text = g_colours == Colours::ansi_16 || g_charset == Charset::cp437;
    const auto cells = static_cast<std::size_t>(g_layout.width * g_layout.height);
    g_pixels.resize(cells * 2);
    g_next.resize(cells);
    g_shown.assign(cells, Cell{kNotShown, kNotShown});
    g_next_text.resize(cells);
    g_shown_text.assign(cells, TextCell{0, kNotShown, kNotShown});
    return true;
}

void encode(const std::uint8_t* screen, const std::uint32_t* colours, std::string& out) {
    reduce_picture(screen, colours, g_layout.width, 2 * g_layout.height, g_pixels.data());
    if (g_as_text) {
        make_block_cells(g_pixels.data(), g_layout, g_colours, g_next_text.data(), palette_of(g_charset));
        compose_text_changes(g_layout, g_colours, g_charset, g_next_text.data(), g_shown_text.data(), out);
        return;
    }
    make_cells(g_pixels.data(), g_layout, g_colours, g_next.data());
    compose_changes(g_layout, g_colours, g_next.data(), g_shown.data(), out);
}

void clear(std::string&) {}

}  // namespace

extern const Mode kBlocksMode{"blocks", Graphics::blocks, lay_out, encode, clear};

}  // namespace terminal
