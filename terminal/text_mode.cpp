// The text mode: the current page's lines as the terminal's characters over
// the relief in cell colours (text_picture.h), and only the cells that
// changed sent. The page is the one the frame loop drew into the screen.
#include "driver/intro.h"
#include "terminal/description.h"
#include "terminal/modes.h"
#include "terminal/text_picture.h"
#include "text/pages.h"

namespace terminal {
namespace {

CellScreen g_cells;
Colours16 g_colours16;

// Always fits; every cell is sent again at the next frame.
bool lay_out(const Area& area) {
    g_cells.start(fit_picture(area.cols, area.rows), area.colours, area.charset);
    g_colours16 = {area.palette, area.ice};
    return true;
}

// `screen` is the relief alone (screen_for, relief.h); the page's lines are
// written from the page itself.
void encode(const std::uint8_t* screen, const std::uint32_t* colours, std::string& out) {
    const intro::TextPage page = intro::text_page(intro::frame_state().page);
    make_text_cells(screen, colours, page, g_cells.layout, g_cells.colours, g_cells.next.data(), g_colours16);
    g_cells.print(out);
}

void clear(std::string&) {}

// Text draws for every terminal, in its own cells.
bool draws_for(const Description&) { return true; }
Area area_for(const Description& terminal) { return terminal.area(); }

}  // namespace

extern const Mode kTextMode{"text", draws_for, area_for, lay_out, encode, clear, true};

}  // namespace terminal
