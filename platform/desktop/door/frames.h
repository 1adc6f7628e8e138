// platform/desktop/door/frames.h - the bytes of the door's frames, for the picture chosen.
//
// Frames turns each screen of the intro into what the caller's terminal is
// sent, in the terminal mode that answers.h chooses, laid out for its area:
//
//   text    the text rendition (terminal/text_picture.h) over the caller's
//           cols x rows: the first frame after a layout clears the screen
//           and sends every cell, later ones only the cells that changed
//   sixel   one whole sixel image a frame, drawn from the page's top left
//           (CTerm's sixel scrolling off, so the last row is the picture's
//           too and the page never scrolls)
//
// The text shows the page the frame loop drew (intro::frame_state()). The
// modes keep their pictures' state (modes.h): one Frames is laid out at a time.
//
// Each frame is wrapped in synchronized output, and a frame that would
// change nothing is no bytes, as in every terminal session
// (terminal/session.h).
//
// enter() sets the caller's terminal up once (no autowrap, no cursor, and
// for sixel no sixel scrolling); leave() gives it back as a board expects
// it: an image cut short ended, colours reset, the screen cleared, the
// cursor home and shown, autowrap on, and for sixel the sixel scrolling the
// caller reported (its default where it did not say). Both are the
// session's, for the caller's own screen.
#pragma once

#include <cstdint>
#include <string>

#include "platform/desktop/door/answers.h"

namespace door {

class Frames {
public:
    // Lays the drawing's mode out for its area; the next frame clears the
    // screen and draws everything.
    void lay_out(const terminal::Drawing& drawing);

    // Appends the frame of `screen` (320 x 200 palette indices, colours[index]
    // = 0xRRGGBB).
    void encode(const std::uint8_t* screen, const std::uint32_t* colours, std::string& out);

    const terminal::Drawing& drawing() const { return drawing_; }

    // `sixel_scrolling`: the caller's DEC mode 80 as it reported it (terminal::Answers).
    static void enter(const terminal::Drawing& drawing, std::string& out);
    static void leave(const terminal::Drawing& drawing, int sixel_scrolling, std::string& out);

private:
    terminal::Drawing drawing_;
    bool clear_ = true;
};

}  // namespace door
