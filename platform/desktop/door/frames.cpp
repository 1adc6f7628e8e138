#include "platform/desktop/door/frames.h"

#include "platform/desktop/terminal/session.h"

namespace door {

void Frames::lay_out(const Picture& picture, int cols, int rows) {
    picture_ = picture;
    layout_ = terminal::fit_picture(cols < 1 ? 1 : cols, rows < 1 ? 1 : rows);
    terminal::start_text_cells(layout_, next_, shown_);  // after the clear, every cell is sent
    clear_ = true;
}

void Frames::encode(const std::uint8_t* screen, const std::uint32_t* colours, const intro::TextPage& page,
                    std::string& out) {
    const terminal::FrameStart start = terminal::begin_frame(out, clear_ ? "\x1b[0m\x1b[2J" : "");
    clear_ = false;
    if (picture_.kind == Kind::sixel) {
        terminal::encode_sixel(screen, colours, picture_.sixel, out);
    } else {
        terminal::make_text_cells(screen, colours, page, layout_, picture_.colours, next_.data());
        terminal::compose_text_changes(layout_, picture_.colours, picture_.charset, next_.data(), shown_.data(),
                                       out);
    }
    terminal::end_frame(out, start);
}

namespace {

// The caller's own screen, no alternate one; a sixel picture is drawn from
// the page's corner.
terminal::Screen screen_of(const Picture& picture) {
    const bool sixel = picture.kind == Kind::sixel;
    return terminal::Screen{
        .alternate = false, .images = sixel, .cterm_sixel = sixel, .sixel_scrolling = picture.sixel_scrolling};
}

}  // namespace

void Frames::enter(const Picture& picture, std::string& out) { terminal::enter_screen(screen_of(picture), out); }

void Frames::leave(const Picture& picture, std::string& out) { terminal::leave_screen(screen_of(picture), "", out); }

}  // namespace door
