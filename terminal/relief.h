// terminal/relief.h - the frame just presented without its page: the
// relief alone.
//
// The pictures that write the page's lines as the terminal's own characters
// show the relief in every other cell, the cells the frame's large glyphs
// cover included. The screen holds no relief under those glyphs, so the
// frame loop keeps a copy of each frame's relief from before its page is
// drawn (intro::keep_relief) in a buffer of its own, from the program's
// start: the same bytes as the screen wherever the page left the relief.
#pragma once

#include <cstdint>

#include "terminal/modes.h"

namespace terminal {

// The 320 x 200 palette indices of the frame that the frame loop presented
// last, as the display shows it but for the page's pixels. Valid until the
// next call.
const std::uint8_t* relief_screen();

// What `mode` encodes of the frame just presented, `screen`: the relief
// alone for a mode that writes the page itself, else the screen.
inline const std::uint8_t* screen_for(const Mode& mode, const std::uint8_t* screen) {
    return mode.writes_page ? relief_screen() : screen;
}

}  // namespace terminal
