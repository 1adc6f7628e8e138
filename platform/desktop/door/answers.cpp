#include "platform/desktop/door/answers.h"

#include <vector>

namespace door {
namespace {

// "n;n;...": empty numbers count as 0; anything but digits and ';' makes it
// no list at all.
bool numbers(const std::string& text, std::vector<int>& out) {
    out.assign(1, 0);
    for (char c : text) {
        if (c == ';') {
            out.push_back(0);
        } else if (c >= '0' && c <= '9') {
            if (out.back() > 99999) return false;
            out.back() = out.back() * 10 + (c - '0');
        } else {
            return false;
        }
    }
    return true;
}

bool is_marker(char c) { return c == '<' || c == '=' || c == '>' || c == '?'; }

}  // namespace

void AnswerReader::feed(std::uint8_t byte, std::string& typed) {
    const char c = static_cast<char>(byte);
    switch (state_) {
        case State::ground:
            if (byte == 0x1b) {
                sequence_.assign(1, c);
                state_ = State::escape;
            } else {
                typed += c;
            }
            return;
        case State::escape:
            sequence_ += c;
            if (c == '[') {
                state_ = State::csi;
            } else {
                finish(typed);  // Escape, or Alt with a key
            }
            return;
        case State::csi:
            sequence_ += c;
            if (byte >= 0x40 && byte <= 0x7e) {
                csi_done(typed);
            } else if (byte < 0x20 || byte > 0x3f || sequence_.size() >= kMaxSequence) {
                finish(typed);
            }
            return;
    }
}

void AnswerReader::finish(std::string& typed) {
    if (state_ == State::ground) return;
    typed += sequence_;
    sequence_.clear();
    state_ = State::ground;
}

// sequence_ is ESC [ parameters final.
void AnswerReader::csi_done(std::string& typed) {
    if (sequence_.size() < 4 || !is_marker(sequence_[2])) {
        finish(typed);  // a key: an arrow, a function key, ...
        return;
    }
    const char marker = sequence_[2];
    const char final = sequence_.back();
    std::vector<int> n;
    if (numbers(sequence_.substr(3, sequence_.size() - 4), n)) {
        if (final == 'c' && (marker == '?' || marker == '=')) {
            answers_.attributes = true;
            static constexpr int kCTerm[] = {67, 84, 101, 114, 109};  // "CTerm"
            bool cterm = marker == '=' && n.size() >= 5;
            for (std::size_t i = 0; cterm && i < 5; ++i) cterm = n[i] == kCTerm[i];
            answers_.cterm = answers_.cterm || cterm;
        } else if (final == 'c' && marker == '<') {
            answers_.cterm_attributes = true;
            for (std::size_t i = 1; i < n.size(); ++i) answers_.pixel_operations = answers_.pixel_operations || n[i] == 4;
        } else if (final == 'S' && marker == '?' && n.size() == 4 && n[0] == 2 && n[1] == 0) {
            answers_.width_px = n[2];
            answers_.height_px = n[3];
        }
    }
    sequence_.clear();
    state_ = State::ground;
}

Picture choose_picture(const Answers& answers, int cols, int rows, bool utf8) {
    Picture picture;
    picture.charset = utf8 ? terminal::Charset::utf8 : terminal::Charset::cp437;
    if (!answers.cterm) return picture;
    picture.colours = terminal::Colours::true_colour;
    if (!answers.pixel_operations) return picture;
    const bool said = answers.width_px > 0 && answers.height_px > 0;
    const int width = said ? answers.width_px : cols * 8, height = said ? answers.height_px : rows * 16;
    // The whole screen is the picture's: sixel scrolling is off (CSI ? 80 l),
    // so an image on the last row does not scroll the page.
    int scale_y = 0;
    while (terminal::kScreenHeight * (scale_y + 1) <= height &&
           terminal::kScreenWidth * terminal::sixel_scale_x(scale_y + 1) <= width) {
        ++scale_y;
    }
    if (scale_y == 0) return picture;
    terminal::SixelLayout& l = picture.sixel;
    l.scale_y = scale_y;
    l.scale_x = terminal::sixel_scale_x(scale_y);
    l.left = l.top = 0;
    l.offset_x = (width - terminal::kScreenWidth * l.scale_x) / 2;
    l.offset_y = (height - terminal::kScreenHeight * l.scale_y) / 2;
    picture.kind = Kind::sixel;
    return picture;
}

}  // namespace door
