#include "platform/desktop/terminal/session.h"

namespace terminal {
namespace {

constexpr char kEndImage[] = "\x1b\\";  // ST: ends any image the terminal was left inside

}  // namespace

FrameStart begin_frame(std::string& out, std::string_view clear) {
    FrameStart start;
    start.before = out.size();
    out += kFrameBegins;
    out += clear;
    start.content = out.size();
    return start;
}

void end_frame(std::string& out, FrameStart start) {
    if (out.size() == start.content && start.content == start.before + sizeof kFrameBegins - 1) {
        out.resize(start.before);  // nothing changed: nothing to send
    } else {
        out += kFrameEnds;
    }
}

const char* sixel_scrolling_restore(int reported) {
    return reported == 1 || reported == 3 ? "\x1b[?80h" : "\x1b[?80l";
}

void enter_screen(const Screen& screen, std::string& out) {
    if (screen.alternate) out += "\x1b[?1049h";
    out += "\x1b[?25l\x1b[?7l";
    if (screen.cterm_sixel) out += kSixelScrollingOff;
}

void end_cut_frame(const Screen& screen, std::string_view clear_images, std::string& out) {
    if (screen.images) out += kEndImage;
    out += clear_images;
    out += kFrameEnds;
}

void leave_screen(const Screen& screen, std::string_view clear_images, std::string& out) {
    end_cut_frame(screen, clear_images, out);
    out += "\x1b[0m";
    if (!screen.alternate) out += "\x1b[2J\x1b[H";
    out += "\x1b[?25h\x1b[?7h";
    if (screen.cterm_sixel) out += sixel_scrolling_restore(screen.sixel_scrolling);
    if (screen.alternate) out += "\x1b[?1049l";
}

void Input::feed(std::uint8_t byte, long long now_ms) {
    settle(now_ms);  // the gap ended what was pending
    last_ms_ = now_ms;
    reader_.feed(byte, typed_);
}

void Input::settle(long long now_ms) {
    const ReplyReader::Pending p = reader_.pending();
    if (p != ReplyReader::Pending::nothing && now_ms - last_ms_ >= ReplyReader::rest_ms(p)) reader_.finish(typed_);
}

void Input::end_escape() {
    if (reader_.pending() == ReplyReader::Pending::escape) reader_.finish(typed_);
}

}  // namespace terminal
