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

Layout g_layout;
Colours g_colours = Colours::palette_256;
Charset g_charset = Charset::utf8;
std::vector<std::uint32_t> g_pixels;
std::vector<Cell> g_next;
std::vector<Cell> g_shown;

// Always fits; every cell is sent again at the next frame.
bool lay_out(const Area& area) {
    g_layout = fit_picture(area.cols, area.rows);
    g_colours = area.colours;
    g_charset = area.charset;
    g_pixels.resize(static_cast<std::size_t>(g_layout.width * g_layout.height) * 2);
    start_cells(g_layout, g_next, g_shown);
    return true;
}

void encode(const std::uint8_t* screen, const std::uint32_t* colours, std::string& out) {
    reduce_picture(screen, colours, g_layout.width, 2 * g_layout.height, g_pixels.data());
    make_block_cells(g_pixels.data(), g_layout, g_colours, g_next.data(), {palette_of(g_charset), false});
    print_changes(g_layout, g_colours, g_charset, g_next.data(), g_shown.data(), out);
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
