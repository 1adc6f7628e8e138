// platform/desktop/door/frames.h - the bytes of the door's frames, for the picture chosen.
//
// Frames turns each screen of the intro into what the caller's terminal is
// sent (answers.h chooses the picture):
//
//   text    the text rendition (terminal/text_picture.h) over the caller's
//           cols x rows: the first frame after a layout clears the screen
//           and sends every cell, later ones only the cells that changed
//   sixel   one whole sixel image a frame, drawn from the page's top left
//           (CTerm's sixel scrolling off, so the last row is the picture's
//           too and the page never scrolls)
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
#include <vector>

#include "platform/desktop/door/answers.h"
#include "platform/desktop/terminal/picture.h"
#include "text/pages.h"

namespace door {

class Frames {
public:
    // Fits the picture to cols x rows cells (each 1 or more); the next frame
    // clears the screen and draws everything.
    void lay_out(const Picture& picture, int cols, int rows);

    // Appends the frame of `screen` (320 x 200 palette indices, colours[index]
    // = 0xRRGGBB) showing `page`.
    void encode(const std::uint8_t* screen, const std::uint32_t* colours, const intro::TextPage& page,
                std::string& out);

    const Picture& picture() const { return picture_; }
    const terminal::Layout& layout() const { return layout_; }

    static void enter(const Picture& picture, std::string& out);
    static void leave(const Picture& picture, std::string& out);

private:
    Picture picture_;
    terminal::Layout layout_;
    bool clear_ = true;
    std::vector<terminal::TextCell> next_, shown_;
};

}  // namespace door
