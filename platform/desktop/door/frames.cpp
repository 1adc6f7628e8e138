#include "platform/desktop/door/frames.h"

#include "platform/desktop/terminal/session.h"

namespace door {
namespace {

// The caller's own screen, no alternate one; a sixel picture is drawn from
// the page's corner.
terminal::Screen screen_of(const terminal::Drawing& drawing, int sixel_scrolling) {
    const bool sixel = drawing.mode == &terminal::kSixelMode;
    return terminal::Screen{
        .alternate = false, .images = sixel, .cterm_sixel = sixel, .sixel_scrolling = sixel_scrolling};
}

}  // namespace

void Frames::lay_out(const terminal::Drawing& drawing) {
    drawing_ = drawing;
    // After the clear, every cell is sent again. The choice has made sure
    // that the picture fits.
    drawing_.mode->lay_out(drawing_.area);
    clear_ = true;
}

void Frames::encode(const std::uint8_t* screen, const std::uint32_t* colours, std::string& out) {
    const terminal::FrameStart start = terminal::begin_frame(out, clear_ ? "\x1b[0m\x1b[2J" : "");
    clear_ = false;
    drawing_.mode->encode(screen, colours, out);
    terminal::end_frame(out, start);
}

void Frames::enter(const terminal::Drawing& drawing, std::string& out) {
    terminal::enter_screen(screen_of(drawing, 0), out);
}

void Frames::leave(const terminal::Drawing& drawing, int sixel_scrolling, std::string& out) {
    std::string clear_images;
    drawing.mode->clear(clear_images);
    terminal::leave_screen(screen_of(drawing, sixel_scrolling), clear_images, out);
}

}  // namespace door
