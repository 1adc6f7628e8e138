// The half-block mode: the picture reduced to the terminal's cells
// (picture.h), made half blocks (text_picture.h: in 16 colours the lower
// half block and the shades too) and printed, only the cells that changed
// (printer.h).
#include <vector>

#include "terminal/description.h"
#include "terminal/modes.h"
#include "terminal/picture.h"
#include "terminal/printer.h"
#include "terminal/text_picture.h"

namespace terminal {
namespace {

CellScreen g_cells;
std::vector<std::uint32_t> g_pixels;

// Always fits; every cell is sent again at the next frame.
bool lay_out(const Area& area) {
    g_cells.start(fit_picture(area.cols, area.rows), area.colours, area.charset);
    g_pixels.resize(static_cast<std::size_t>(g_cells.layout.width * g_cells.layout.height) * 2);
    return true;
}

void encode(const std::uint8_t* screen, const std::uint32_t* colours, std::string& out) {
    const Layout& l = g_cells.layout;
    reduce_picture(screen, colours, l.width, 2 * l.height, g_pixels.data());
    make_block_cells(g_pixels.data(), l, g_cells.colours, g_cells.next.data(), {palette_of(g_cells.charset), false});
    g_cells.print(out);
}

void clear(std::string&) {}

// Half blocks keep the page readable from a picture this many cells wide
// on: a terminal that shows no pixels and has that many cells (a CTerm's
// callers read the text rendition at any size).
constexpr int kReadableBlocks = 160;

bool draws_for(const Description& terminal) {
    return terminal.half_blocks && !terminal.answers.cterm &&
           fit_picture(terminal.cols, terminal.rows).width >= kReadableBlocks;
}
Area area_for(const Description& terminal) { return terminal.area(); }

}  // namespace

extern const Mode kBlocksMode{"blocks", draws_for, area_for, lay_out, encode, clear, false};

}  // namespace terminal
