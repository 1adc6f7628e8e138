// platform/desktop/terminal/detect.h - what a terminal can show, from its answers.
//
// At start the terminal is asked, in one write (kQueries):
//   - the kitty graphics query (a=q for a 1 x 1 image), answered ESC _ G ... ;OK ST
//     by terminals that speak the kitty graphics protocol;
//   - the number of sixel colour registers (XTSMGRAPHICS), CSI ? 1 ; 0 ; n S;
//   - its text area and its cell in pixels, CSI 4 ; h ; w t and CSI 6 ; h ; w t;
//   - last, its primary device attributes, CSI ? class ; attributes c, where
//     attribute 4 means sixel graphics; a CTerm terminal (as bulletin board
//     callers use) answers CSI = 67 ; 84 ; 101 ; 114 ; 109 ; revision c
//     instead ("CTerm" in decimal).
// Terminals answer in order and nearly all answer the attributes, so that
// answer closes the detection; a terminal that answers nothing leaves it to
// the caller's time limit.
//
// ReplyReader takes the bytes that come back one at a time and keeps what
// the answers say; bytes that are not an answer (keys typed meanwhile) are
// handed back as typed input, in order.
//
// choose_graphics then picks the mode: kitty graphics, else sixel, else the
// terminal's own cells: text for a CTerm terminal, otherwise half blocks where
// the terminal is large enough for them to keep the page readable and text
// below that (characters_for, capabilities.h). Inside tmux or screen the
// multiplexer answers for itself: it passes sixel on only where it says
// attribute 4, and kitty graphics never.
#pragma once

#include <cstdint>
#include <string>

namespace terminal {

enum class Graphics { blocks, sixel, kitty, text };

// What --terminal-graphics asks for.
enum class Choice { automatic, blocks, sixel, kitty, text };

// "auto", "blocks", "sixel", "kitty" or "text"; false for anything else.
bool parse_choice(const char* text, Choice& choice);

inline constexpr char kQueries[] =
    "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
    "\x1b[?1;1;0S"
    "\x1b[14t"
    "\x1b[16t"
    "\x1b[c";

struct Answers {
    bool attributes = false;     // the device attributes came: nothing more will
    bool sixel = false;          // attribute 4
    bool kitty = false;          // the graphics query was answered OK
    bool cterm = false;          // the attributes were CTerm's
    int colour_registers = 0;    // 0: not said
    int width_px = 0, height_px = 0;  // the text area; 0: not said
    int cell_width = 0, cell_height = 0;
};

class ReplyReader {
public:
    // Takes the next byte from the terminal; appends to `typed` the bytes
    // that turn out to be typed input rather than an answer.
    void feed(std::uint8_t byte, std::string& typed);

    // Bytes of an unfinished sequence become typed input (the time is up).
    void finish(std::string& typed);

    const Answers& answers() const { return answers_; }

private:
    enum class State { ground, escape, csi, apc, apc_escape };
    void csi_done(std::string& typed);
    void apc_done();

    static constexpr std::size_t kMaxSequence = 256;
    State state_ = State::ground;
    std::string sequence_;  // the sequence so far, ESC included
    Answers answers_;
};

// The mode to use. `multiplexer`: running inside tmux or screen.
// `pixels_known`: the terminal's cell size in pixels is known. `cols` x
// `rows`: the terminal's size in cells.
Graphics choose_graphics(Choice choice, const Answers& answers, bool multiplexer, bool pixels_known, int cols,
                         int rows);

// True when TMUX or STY is set or TERM names screen or tmux.
bool inside_multiplexer(const char* tmux, const char* sty, const char* term);

}  // namespace terminal
