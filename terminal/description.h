// terminal/description.h - what is known of the terminal a session draws on.
//
// A session's terminal is described once, apart from the pipe that carries
// its bytes: what it said of itself (detect.h), its size in cells, its cell
// in pixels where that is known, the colours and the character set it takes
// and the 16 colours it shows, and whether it answers a cursor position
// report (CSI 6 n), by which the session paces its frames (session.h). The
// terminal device and the door each make one from what they know besides the
// answers (the environment and terminfo; the drop file, the PTY and telnet),
// and the mode table (modes.h) chooses what to draw from it alone; the door
// makes it anew when an answer comes late or the caller's size changes, and
// lays the screen out again where that changes what it draws.
#pragma once

#include "terminal/detect.h"
#include "terminal/modes.h"
#include "terminal/printer.h"
#include "terminal/sixel.h"
#include "terminal/text_picture.h"

namespace terminal {

// The cell a terminal is taken to have where it does not say its own: the
// PC's 8 x 16 font, which a board's callers' terminals and most others draw.
inline constexpr int kAssumedCellWidth = 8, kAssumedCellHeight = 16;

struct Description {
    Answers answers;
    int cols = 80, rows = 25;
    int cell_width = 0, cell_height = 0;  // pixels; 0: not known
    Colours colours = Colours::ansi_16;
    Charset charset = Charset::cp437;
    Palette16 palette = Palette16::vga;
    bool ice = false;                // it takes iCE colours: the blink bit as a bright background (Takeover)
    bool answers_positions = false;  // it answered CSI 6 n: its answers can pace the frames
    bool multiplexer = false;        // tmux or screen, which answers for itself and passes no kitty graphics on
    bool half_blocks = true;         // half blocks may stand in for the text where the cells are many

    bool pixels_known() const { return cell_width > 0 && cell_height > 0; }

    // What it allows of a sixel image: the largest it said it takes; a
    // CTerm's images start at the page's corner (session.h, its mode 80).
    SixelLimits sixel() const {
        return SixelLimits{answers.graphic_width, answers.graphic_height, answers.cterm};
    }

    // Its text area: its cells, of its own pixels or of kAssumedCell's.
    Area area() const {
        return Area{cols,    rows,    pixels_known() ? cell_width : kAssumedCellWidth,
                    pixels_known() ? cell_height : kAssumedCellHeight,
                    colours, charset, sixel(),
                    palette, ice};
    }
};

// The cell's pixels as the terminal said them, for a screen of cols x rows
// cells: its cell (CSI 16 t, CTerm's CSI = 3 n), else its text area over its
// cells (CSI 14 t), else for a CTerm its graphics, which are its screen
// (CSI ? 2 ; 1 S); false where it said none of them, or they come to less
// than a pixel.
bool answered_cell(const Answers& answers, int cols, int rows, int& width, int& height);

}  // namespace terminal
