#include "platform/desktop/door/frames.h"

namespace door {
namespace {

constexpr char kFrameBegins[] = "\x1b[?2026h";
constexpr char kFrameEnds[] = "\x1b[?2026l";

}  // namespace

void Frames::lay_out(const Picture& picture, int cols, int rows) {
    picture_ = picture;
    layout_ = terminal::fit_picture(cols < 1 ? 1 : cols, rows < 1 ? 1 : rows);
    const std::size_t cells = static_cast<std::size_t>(layout_.width * layout_.height);
    next_.assign(cells, terminal::TextCell{});
    shown_.assign(cells, terminal::TextCell{});
    clear_ = true;
}

void Frames::encode(const std::uint8_t* screen, const std::uint32_t* colours, const intro::TextPage& page,
                    std::string& out) {
    const std::size_t before = out.size();
    out += kFrameBegins;
    const bool cleared = clear_;
    if (clear_) {
        out += "\x1b[0m\x1b[2J";
        clear_ = false;
    }
    const std::size_t content = out.size();
    if (picture_.kind == Kind::sixel) {
        terminal::encode_sixel(screen, colours, picture_.sixel, out);
    } else {
        terminal::make_text_cells(screen, colours, page, layout_, picture_.colours, next_.data());
        // After a clear nothing is on the screen: every cell is sent.
        if (cleared) {
            for (std::size_t i = 0; i < shown_.size(); ++i) {
                shown_[i] = next_[i];
                shown_[i].code ^= 1;  // differs from next_ in every cell
            }
        }
        terminal::compose_text_changes(layout_, picture_.colours, picture_.charset, next_.data(), shown_.data(),
                                       out);
    }
    if (out.size() == content && !cleared) {
        out.resize(before);
    } else {
        out += kFrameEnds;
    }
}

void Frames::enter(const Picture& picture, std::string& out) {
    out += "\x1b[?7l\x1b[?25l";
    if (picture.kind == Kind::sixel) out += terminal::kSixelScrollingOff;
}

void Frames::leave(const Picture& picture, std::string& out) {
    if (picture.kind == Kind::sixel) out += "\x1b\\";
    out += "\x1b[?2026l\x1b[0m\x1b[2J\x1b[H\x1b[?25h\x1b[?7h";
    if (picture.kind == Kind::sixel) out += terminal::sixel_scrolling_restore(picture.sixel_scrolling);
}

}  // namespace door
