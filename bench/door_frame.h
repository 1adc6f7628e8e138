// bench/door_frame.h - one frame of the door as the benchmarks and
// bbs-intro-count run it: a pass of the frame loop, then that frame's bytes
// for an 80 x 25 caller in one of the pictures a caller can get (the text
// rendition in the 16 ANSI colours or in 24-bit colour, CTerm's sixel image).
// The intro must be started (intro_start) first.
#pragma once

#include <string>

#include "driver/intro.h"
#include "platform/door/caller.h"
#include "platform/shared/memory_pc.h"
#include "terminal/relief.h"

namespace door_frame {

inline terminal::Drawing text(terminal::Colours colours) {
    terminal::Answers cterm;
    cterm.attributes = cterm.cterm = colours == terminal::Colours::true_colour;
    return terminal::choose_drawing(door::describe(cterm, door::Caller{}));
}

inline terminal::Drawing sixel() {
    terminal::Answers cterm;
    cterm.attributes = cterm.cterm = cterm.cterm_attributes = cterm.pixel_operations = true;
    return terminal::choose_drawing(door::describe(cterm, door::Caller{}));
}

class Caller {
public:
    explicit Caller(const terminal::Drawing& drawing) { frames_.lay_out(*drawing.mode, drawing.area); }

    // The next frame, as sent; valid until the next call.
    const std::string& frame() {
        intro::intro_frame();
        out_.clear();
        frames_.encode(terminal::screen_for(*frames_.drawing().mode, memory_pc::display()), memory_pc::colours(), out_);
        return out_;
    }

private:
    terminal::Frames frames_;
    std::string out_;
};

}  // namespace door_frame
