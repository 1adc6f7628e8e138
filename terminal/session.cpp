#include "terminal/session.h"

namespace terminal {
namespace {

constexpr char kEndImage[] = "\x1b\\";  // ST: ends any image the terminal was left inside
// A CTerm's blink to bright intensity background (iCE colours), and blink.
constexpr char kIceOn[] = "\x1b[?33h";
constexpr char kIceOff[] = "\x1b[?33l";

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
    return reported == 1 || reported == 3 ? kSixelScrollingOff : kSixelScrollingOn;
}

void enter_screen(const Takeover& takeover, std::string& out) {
    if (takeover.alternate) out += "\x1b[?1049h";
    out += "\x1b[?25l\x1b[?7l";
    if (takeover.cterm_sixel) out += kSixelScrollingOff;
    if (takeover.ice) out += kIceOn;
}

void change_screen(const Takeover& from, const Takeover& to, std::string& out) {
    if (to.cterm_sixel && !from.cterm_sixel) out += kSixelScrollingOff;
    if (from.cterm_sixel && !to.cterm_sixel) out += sixel_scrolling_restore(from.sixel_scrolling);
    if (to.ice != from.ice) out += to.ice ? kIceOn : kIceOff;
}

void end_cut_frame(const Takeover& takeover, std::string_view clear_images, std::string& out) {
    if (takeover.images) out += kEndImage;
    out += clear_images;
    out += kFrameEnds;
}

void leave_screen(const Takeover& takeover, std::string_view clear_images, std::string& out) {
    end_cut_frame(takeover, clear_images, out);
    out += "\x1b[0m";
    if (!takeover.alternate) out += "\x1b[2J\x1b[H";
    out += "\x1b[?25h\x1b[?7h";
    if (takeover.cterm_sixel) out += sixel_scrolling_restore(takeover.sixel_scrolling);
    if (takeover.ice) out += kIceOff;
    if (takeover.alternate) out += "\x1b[?1049l";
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


void Frames::lay_out(const Mode& mode, const Area& area) {
    drawing_.area = area;
    drawing_.mode = &mode;
    if (!mode.lay_out(area)) {
        kBlocksMode.lay_out(area);
        drawing_.mode = &kBlocksMode;
    }
    clear_ = true;
}

void Frames::encode(const std::uint8_t* screen, const std::uint32_t* colours, std::string& out) {
    const FrameStart start = begin_frame(out, clear_ ? clear_to_black(drawing_.area) : "");
    clear_ = false;
    drawing_.mode->encode(screen, colours, out);
    end_frame(out, start);
}

const char* clear_to_black(const Area& area) {
    // CTerm hides every image drawn on a page cleared while the background
    // is a 24-bit colour: its page is cleared in the palette's black.
    if (area.sixel.from_page_corner) return "\x1b[0;40m\x1b[2J";
    switch (area.colours) {
        case Colours::true_colour: return "\x1b[0;48;2;0;0;0m\x1b[2J";
        case Colours::palette_256: return "\x1b[0;48;5;16m\x1b[2J";
        case Colours::ansi_16: break;
    }
    return "\x1b[0;40m\x1b[2J";
}

void Session::start(const Takeover& takeover) {
    takeover_ = takeover;
    input_ = Input{};
    laid_out_ = fresh_layout_ = drawn_ = false;
}

void Session::lay_out(const Mode& mode, const Area& area) {
    pipe_.drop();
    std::string clear_images, out;
    if (drawn_) {
        mode.clear(clear_images);
        end_cut_frame(takeover_, clear_images, out);
        pipe_.send(out);
    }
    frames_.lay_out(mode, area);
    laid_out_ = fresh_layout_ = true;
}

void Session::pace_by_answers(bool on) {
    if (on == paced_) return;
    paced_ = on;
    asked_ = answers().positions;
    answer_wait_from_ = 0;
}

// The last frame's position report has not come, and the wait for it is not
// over. A wait that ran out forgives the reports still owed, so that one
// answer lost does not hold every frame after it.
bool Session::awaiting_answer() {
    if (!answers_owed()) return false;
    const long long now = now_ms();
    if (answer_wait_from_ == 0) answer_wait_from_ = now;
    if (now - answer_wait_from_ < kAnswerWaitMs) return true;
    asked_ = answers().positions;
    return false;
}

void Session::show(const std::uint8_t* screen, const std::uint32_t* colours) {
    if (!fresh_layout_) {
        if (!pipe_.ready()) return;  // still taking in an earlier frame
        // The terminal still drawing it: its answer, come or on its way,
        // counts now rather than at the next look for keys (a key read
        // meanwhile stays typed; a terminal gone is found there too).
        if (answers_owed()) wait(kAnswerLookMs, Until::keystroke, [this] { return !answers_owed(); });
        if (awaiting_answer()) return;
    }
    fresh_layout_ = false;
    frame_.clear();
    frames_.encode(screen, colours, frame_);
    drawn_ = drawn_ || !frame_.empty();
    if (paced_ && !frame_.empty()) {
        frame_ += kAskPosition;
        ++asked_;
        answer_wait_from_ = 0;
    }
    pipe_.send(frame_);
    pipe_.ready();
}

bool Session::take_input(int wait_ms, Until until) {
    std::string& typed = input_.typed();
    const std::size_t typed_before = typed.size();
    const bool had_attributes = input_.answers().attributes;
    if (pipe_.waiting(wait_ms)) {
        for (std::size_t n = 0; n < reading_.most_per_look; ++n) {
            std::uint8_t byte = 0;
            const PipeRead read = pipe_.read(byte);
            if (read == PipeRead::none) break;
            if (read == PipeRead::gone) return false;
            if (read == PipeRead::used) continue;
            const bool in_answer = input_.pending() == ReplyReader::Pending::answer;
            input_.feed(byte, now_ms());
            if (reading_.keys_come_whole && !pipe_.waiting(0)) input_.end_escape();
            if (until == Until::keystroke && typed.size() > typed_before) break;
            if (until == Until::attributes && !had_attributes && input_.answers().attributes) break;
            if (until == Until::answer_end && in_answer && input_.pending() != ReplyReader::Pending::answer) break;
        }
    }
    // A sequence left unfinished for a while is ended: one that may be a key
    // (Escape alone) is typed input, an answer is dropped.
    input_.settle(now_ms());
    return true;
}

bool Session::answers_owed() const {
    return paced_ && static_cast<std::int32_t>(asked_ - answers().positions) > 0;
}

bool Session::take_owed_answers(int ms) {
    const std::size_t typed = input_.typed().size();
    return wait(ms, Until::keystroke, [&] {
        return input_.typed().size() > typed ||
               (!answers_owed() && input_.pending() != ReplyReader::Pending::answer);
    });
}

bool Session::key_typed(bool& here) {
    here = true;
    if (!input_.typed().empty()) return true;  // what follows it stays unread
    here = take_input(0, Until::keystroke);
    return !input_.typed().empty();
}

void Session::take_typed_key() {
    if (input_.typed().empty()) return;
    take_key(input_.typed(), key_charset_ == Charset::utf8, [this](std::string& typed, bool enter) {
        if (enter) {  // the rest of an Enter is the pipe's to take
            if (pipe_.take_enter_rest != nullptr) pipe_.take_enter_rest();
            return false;
        }
        const std::size_t before = typed.size();
        return take_input(ReplyReader::kKeyRestMs, Until::keystroke) && typed.size() > before;
    });
}

}  // namespace terminal
