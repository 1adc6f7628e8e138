#include "platform/desktop/terminal/detect.h"

#include "platform/desktop/terminal/capabilities.h"

#include <algorithm>
#include <cstring>
#include <vector>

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

bool parse_choice(const char* text, Choice& choice) {
    static constexpr struct {
        const char* name;
        Choice choice;
    } kNames[] = {{"auto", Choice::automatic},
                  {"blocks", Choice::blocks},
                  {"sixel", Choice::sixel},
                  {"kitty", Choice::kitty},
                  {"text", Choice::text}};
    for (const auto& n : kNames) {
        if (std::strcmp(text, n.name) == 0) {
            choice = n.choice;
            return true;
        }
    }
    return false;
}

void ReplyReader::feed(std::uint8_t byte, std::string& typed) {
    const char c = static_cast<char>(byte);
    if (state_ == State::ground) {
        if (byte == 0x1b) {
            sequence_.assign(1, c);
            state_ = State::escape;
        } else {
            typed += c;
        }
        return;
    }
    sequence_ += c;
    switch (state_) {
        case State::escape:
            if (c == '[') {
                state_ = State::csi;
            } else if (c == '_') {
                state_ = State::apc;
            } else {
                finish(typed);  // Escape, or Alt with a key
            }
            return;
        case State::csi:
            if (byte >= 0x40 && byte <= 0x7e) {
                csi_done(typed);
            } else if (byte < 0x20 || byte > 0x3f) {
                finish(typed);
            }
            break;
        case State::apc:
            if (byte == 0x1b) state_ = State::apc_escape;
            break;
        case State::apc_escape:
            if (c == '\\') {
                apc_done();
            } else {
                state_ = byte == 0x1b ? State::apc_escape : State::apc;
            }
            break;
        case State::ground:
            break;
    }
    if (state_ != State::ground && sequence_.size() >= kMaxSequence) finish(typed);
}

void ReplyReader::finish(std::string& typed) {
    if (state_ == State::ground) return;
    typed += sequence_;
    sequence_.clear();
    state_ = State::ground;
}

// sequence_ is ESC [ parameters final.
void ReplyReader::csi_done(std::string& typed) {
    const char final = sequence_.back();
    const char marker = sequence_.size() > 2 ? sequence_[2] : '\0';
    const bool is_private = marker == '?';
    const bool has_marker = marker == '?' || marker == '=';
    const std::string params = sequence_.substr(has_marker ? 3 : 2, sequence_.size() - (has_marker ? 4 : 3));
    std::vector<int> n;
    const bool listed = numbers(params, n);
    bool answer = false;
    static constexpr int kCTerm[] = {67, 84, 101, 114, 109};
    if (listed && marker == '=' && final == 'c' && n.size() > 5 && std::equal(kCTerm, kCTerm + 5, n.begin())) {
        answers_.attributes = true;
        answers_.cterm = true;
        answer = true;
    } else if (listed && is_private && final == 'c') {
        // The first number is the terminal's class; the attributes follow.
        answers_.attributes = true;
        for (std::size_t i = 1; i < n.size(); ++i) answers_.sixel = answers_.sixel || n[i] == 4;
        answer = true;
    } else if (listed && is_private && final == 'S' && n.size() == 3 && n[0] == 1) {
        if (n[1] == 0) answers_.colour_registers = n[2];
        answer = true;
    } else if (listed && !has_marker && final == 't' && n.size() == 3 && (n[0] == 4 || n[0] == 6)) {
        (n[0] == 4 ? answers_.height_px : answers_.cell_height) = n[1];
        (n[0] == 4 ? answers_.width_px : answers_.cell_width) = n[2];
        answer = true;
    }
    if (answer) {
        sequence_.clear();
        state_ = State::ground;
    } else {
        finish(typed);  // an arrow, a function key, ...
    }
}

// sequence_ is ESC _ ... ESC \; only graphics answers (G) are ours, and any
// other string command is taken in silently too.
void ReplyReader::apc_done() {
    if (starts_with(sequence_, "\x1b_G")) {
        const std::size_t semicolon = sequence_.find(';');
        answers_.kitty = answers_.kitty ||
                         (semicolon != std::string::npos && sequence_.compare(semicolon, 3, ";OK") == 0);
    }
    sequence_.clear();
    state_ = State::ground;
}

Graphics choose_graphics(Choice choice, const Answers& answers, bool multiplexer, bool pixels_known, int cols,
                         int rows) {
    switch (choice) {
        case Choice::blocks:
            return Graphics::blocks;
        case Choice::sixel:
            return Graphics::sixel;
        case Choice::kitty:
            return Graphics::kitty;
        case Choice::text:
            return Graphics::text;
        case Choice::automatic:
            break;
    }
    if (pixels_known) {
        if (answers.kitty && !multiplexer) return Graphics::kitty;
        const bool registers = answers.colour_registers == 0 || answers.colour_registers >= 256;
        if (answers.sixel && registers) return Graphics::sixel;
    }
    if (answers.cterm) return Graphics::text;
    return characters_for(cols, rows);
}

bool inside_multiplexer(const char* tmux, const char* sty, const char* term) {
    if ((tmux != nullptr && *tmux != '\0') || (sty != nullptr && *sty != '\0')) return true;
    return term != nullptr && (std::strncmp(term, "screen", 6) == 0 || std::strncmp(term, "tmux", 4) == 0);
}

}  // namespace terminal
