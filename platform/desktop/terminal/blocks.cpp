// The half-block mode: the picture reduced to the terminal's cells
// (picture.h) and only the cells that changed sent (output.h).
#include <vector>

#include "platform/desktop/terminal/modes.h"
#include "platform/desktop/terminal/picture.h"

namespace terminal {
namespace {

Layout g_layout;
Colours g_colours = Colours::palette_256;
std::vector<std::uint32_t> g_pixels;
std::vector<Cell> g_next;
std::vector<Cell> g_shown;

// Always fits; every cell is sent again at the next frame.
bool lay_out(const Area& area) {
    g_layout = fit_picture(area.cols, area.rows);
    g_colours = area.colours;
    const auto cells = static_cast<std::size_t>(g_layout.width * g_layout.height);
    g_pixels.resize(cells * 2);
    g_next.resize(cells);
    g_shown.assign(cells, Cell{kNotShown, kNotShown});
    return true;
}

void encode(const std::uint8_t* screen, const std::uint32_t* colours, std::string& out) {
    reduce_picture(screen, colours, g_layout.width, 2 * g_layout.height, g_pixels.data());
    make_cells(g_pixels.data(), g_layout, g_colours, g_next.data());
    compose_changes(g_layout, g_colours, g_next.data(), g_shown.data(), out);
}

void clear(std::string&) {}

}  // namespace

extern const Mode kBlocksMode{Graphics::blocks, lay_out, encode, clear};

}  // namespace terminal
