// The text mode: the current page's lines as the terminal's characters over
// the relief in cell colours (text_picture.h), and only the cells that
// changed sent. The page is the one the frame loop drew into the screen.
#include <vector>

#include "driver/intro.h"
#include "terminal/description.h"
#include "terminal/modes.h"
#include "terminal/text_picture.h"
#include "text/pages.h"

namespace terminal {
namespace {

Layout g_layout;
Colours g_colours = Colours::palette_256;
Charset g_charset = Charset::utf8;
Colours16 g_colours16;
std::vector<Cell> g_next;
std::vector<Cell> g_shown;

// Always fits; every cell is sent again at the next frame.
bool lay_out(const Area& area) {
    g_layout = fit_picture(area.cols, area.rows);
    g_colours = area.colours;
    g_charset = area.charset;
    g_colours16 = {area.palette, area.ice};
    start_cells(g_layout, g_next, g_shown);
    return true;
}

// `screen` is the relief alone (screen_for, relief.h); the page's lines are
// written from the page itself.
void encode(const std::uint8_t* screen, const std::uint32_t* colours, std::string& out) {
    const intro::TextPage page = intro::text_page(intro::frame_state().page);
    make_text_cells(screen, colours, page, g_layout, g_colours, g_next.data(), g_colours16);
    print_changes(g_layout, g_colours, g_charset, g_next.data(), g_shown.data(), out);
}

void clear(std::string&) {}

// Text draws for every terminal, in its own cells.
bool draws_for(const Description&) { return true; }
Area area_for(const Description& terminal) { return terminal.area(); }

}  // namespace

extern const Mode kTextMode{"text", draws_for, area_for, lay_out, encode, clear, true};

}  // namespace terminal
