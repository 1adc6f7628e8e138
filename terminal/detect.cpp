#include "terminal/detect.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "terminal/keys.h"

namespace terminal {
namespace {

// The numbers of a parameter string "n;n;...": empty ones count as 0,
// anything but digits and ';' makes it no list at all.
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

bool starts_with(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

}  // namespace

void ReplyReader::start_escape() {
    sequence_.assign(1, '\x1b');
    length_ = 1;
    state_ = State::escape;
}

void ReplyReader::feed(std::uint8_t byte, std::string& typed) {
    const char c = static_cast<char>(byte);
    switch (state_) {
        case State::ground:
            if (byte == 0x1b) {
                start_escape();
            } else {
                typed += c;
            }
            return;
        case State::escape:
            if (byte == 0x1b) {
                typed += '\x1b';  // Escape, and another sequence begins
                start_escape();
                return;
            }
            sequence_ += c;
            ++length_;
            if (c == '[') {
                state_ = State::csi;
            } else if (c == 'P' || c == '_' || c == ']' || c == '^' || c == 'X') {
                state_ = State::string;  // DCS, APC, OSC, PM, SOS
            } else {
                finish(typed);  // Alt with a key
            }
            return;
        case State::csi:
            if (byte == 0x1b) {  // cut off by another sequence
                finish(typed);
                start_escape();
                return;
            }
            if (sequence_.size() < kMaxSequence) sequence_ += c;
            ++length_;
            if (byte >= 0x40 && byte <= 0x7e) {
                csi_done(typed);
            } else if ((byte < 0x20 || byte > 0x3f) && !csi_is_answer()) {
                finish(typed);  // not a control sequence: a key's bytes
            }
            // A broken answer goes on to its final byte, and is dropped there.
            return;
        case State::string:
            if (byte == 0x1b) {
                state_ = State::string_escape;
            } else if (byte == 0x07 && sequence_[1] == ']') {
                string_done();  // OSC may end with BEL
            } else {
                if (sequence_.size() < kMaxSequence) sequence_ += c;
                ++length_;
            }
            return;
        case State::string_escape:
            if (c == '\\') {
                string_done();
            } else {
                // ESC cancels the string and begins the next sequence.
                sequence_.clear();
                state_ = State::ground;
                start_escape();
                feed(byte, typed);
            }
            return;
    }
}

ReplyReader::Pending ReplyReader::pending() const {
    switch (state_) {
        case State::ground:
            return Pending::nothing;
        case State::escape:
            return Pending::escape;
        case State::csi:
            return csi_is_answer() ? Pending::answer : Pending::key;
        case State::string:
            return length_ == 2 ? Pending::key : Pending::answer;
        case State::string_escape:
            return Pending::answer;
    }
    return Pending::nothing;
}

void ReplyReader::finish(std::string& typed) {
    const Pending p = pending();
    if (p == Pending::escape || p == Pending::key) typed += sequence_;
    sequence_.clear();
    length_ = 0;
    state_ = State::ground;
}

// A control sequence with a private marker (? = < >) or past any key's
// length is an answer, whatever follows.
bool ReplyReader::csi_is_answer() const {
    if (length_ > static_cast<std::size_t>(kMaxKeyBytes)) return true;
    return sequence_.size() > 2 && sequence_[2] >= '<' && sequence_[2] <= '?';
}

// sequence_ is ESC [ parameters final.
void ReplyReader::csi_done(std::string& typed) {
    const bool answer = csi_is_answer();
    const bool whole = length_ == sequence_.size();
    const char final = sequence_.back();
    const char marker = sequence_.size() > 3 && sequence_[2] >= '<' && sequence_[2] <= '?' ? sequence_[2] : '\0';
    const std::size_t from = marker != '\0' ? 3 : 2;
    // A mode report (DECRPM) has the one intermediate '$' before its final.
    const bool report = final == 'y' && sequence_.size() > from + 1 && sequence_[sequence_.size() - 2] == '$';
    std::vector<int> n;
    const bool listed =
        whole && numbers(sequence_.substr(from, sequence_.size() - from - (report ? 2 : 1)), n);
    const auto in = [](int v, int limit) { return v >= 1 && v <= limit; };
    if (!listed) {
        // Not ours to read (intermediates, text): only dropped when it is an answer.
    } else if (marker == '?' && final == 'c') {
        // The first number is the terminal's class; the attributes follow.
        answers_.attributes = true;
        answers_.terminal_class = n[0];
        for (std::size_t i = 1; i < n.size(); ++i) answers_.sixel = answers_.sixel || n[i] == 4;
    } else if (marker == '?' && final == 'S' && n.size() == 3 && n[0] == 1) {
        if (n[1] == 0 && in(n[2], 65536)) answers_.colour_registers = n[2];
    } else if (marker == '?' && final == 'S' && n.size() == 4 && n[0] == 2) {
        if (n[1] == 0 && in(n[2], kMaxAreaPixels) && in(n[3], kMaxAreaPixels)) {
            answers_.graphic_width = n[2];
            answers_.graphic_height = n[3];
        }
    } else if (marker == '?' && report && n.size() == 2 && n[0] == 80) {
        if (n[1] <= 4) answers_.sixel_scrolling = n[1];
    } else if (marker == '=' && final == 'c') {
        answers_.attributes = true;
        static constexpr int kCTerm[] = {67, 84, 101, 114, 109};
        if (n.size() >= 5 && std::equal(std::begin(kCTerm), std::end(kCTerm), n.begin())) {
            answers_.cterm = true;
            answers_.cterm_major = n.size() > 5 ? n[5] : 0;
            answers_.cterm_minor = n.size() > 6 ? n[6] : 0;
        }
    } else if (marker == '<' && final == 'c' && n[0] == 0) {
        answers_.cterm_attributes = true;
        for (std::size_t i = 1; i < n.size(); ++i) {
            answers_.pixel_operations = answers_.pixel_operations || n[i] == 4;
            answers_.bright_backgrounds = answers_.bright_backgrounds || n[i] == 2;
        }
    } else if (marker == '=' && final == 'n' && n.size() == 3 && n[0] == 3) {
        if (in(n[1], kMaxCellPixels) && in(n[2], kMaxCellPixels)) {
            answers_.cell_height = n[1];
            answers_.cell_width = n[2];
        }
    } else if (marker == '\0' && final == 'R' && n.size() == 2) {
        if (answers_.positions < Answers::kKeptPositions) {
            Answers::Position& p = answers_.reported[answers_.positions];
            p.row = in(n[0], kMaxAreaPixels) ? n[0] : 0;
            p.col = in(n[1], kMaxAreaPixels) ? n[1] : 0;
        }
        ++answers_.positions;
    } else if (marker == '\0' && final == 't' && n.size() == 3 && (n[0] == 4 || n[0] == 6)) {
        const int limit = n[0] == 4 ? kMaxAreaPixels : kMaxCellPixels;
        if (in(n[1], limit) && in(n[2], limit)) {
            (n[0] == 4 ? answers_.height_px : answers_.cell_height) = n[1];
            (n[0] == 4 ? answers_.width_px : answers_.cell_width) = n[2];
        }
    }
    // Keys end in letters and ~ but never in these (R: a position report).
    const bool reply_final = std::strchr("cntxy", final) != nullptr || (final == 'R' && listed && n.size() == 2);
    if (answer || reply_final) {
        sequence_.clear();
        length_ = 0;
        state_ = State::ground;
    } else {
        finish(typed);  // an arrow, a function key, ...
    }
}

// sequence_ is ESC, the introducer and what came of the string; only
// graphics answers (APC G) are read, every string is dropped.
void ReplyReader::string_done() {
    if (starts_with(sequence_, "\x1b_G")) {
        const std::size_t semicolon = sequence_.find(';');
        answers_.kitty = answers_.kitty ||
                         (semicolon != std::string::npos && sequence_.compare(semicolon, 3, ";OK") == 0);
    }
    sequence_.clear();
    length_ = 0;
    state_ = State::ground;
}

bool inside_multiplexer(const char* tmux, const char* sty, const char* term) {
    if ((tmux != nullptr && *tmux != '\0') || (sty != nullptr && *sty != '\0')) return true;
    return term != nullptr && (std::strncmp(term, "screen", 6) == 0 || std::strncmp(term, "tmux", 4) == 0);
}

}  // namespace terminal
