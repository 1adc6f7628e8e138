// terminal/detect.h - what a terminal can show, from its answers.
//
// At start the terminal is asked, in one write (kQueries):
//   - the kitty graphics query (a=q for a 1 x 1 image), answered ESC _ G ... ;OK ST
//     by terminals that speak the kitty graphics protocol;
//   - the number of sixel colour registers (XTSMGRAPHICS), CSI ? 1 ; 0 ; n S;
//   - the largest sixel image it takes (XTSMGRAPHICS geometry), CSI ? 2 ; 0 ; w ; h S:
//     xterm answers the form with a value parameter (the smaller of its
//     window and its maxGraphicSize), CTerm the one without (its screen);
//   - its text area and its cell in pixels, CSI 4 ; h ; w t and CSI 6 ; h ; w t;
//   - CTerm's cell size, CSI = 3 ; h ; w n, and its own attributes,
//     CSI < 0 ; a ; ... c, where 4 means pixel operations (sixel);
//   - last, its primary device attributes: CSI ? class ; attributes c, where
//     attribute 4 means sixel graphics, or CTerm's CSI = 67;84;101;114;109;rev c
//     ("CTerm" and its revision, its dots as semicolons: 1;332 for 1.332; one
//     number, or none, is CTerm too).
// A CTerm that is to show sixel is asked one more thing, the state of its
// DEC mode 80 (sixel.h), answered with a mode report CSI ? 80 ; Pm $ y.
// Every one of them is a sequence that xterm, tmux, kitty, mlterm and CTerm
// answer or drop without showing anything. Terminals answer in order and
// nearly all answer the attributes, so that answer closes the detection; a
// terminal that answers nothing leaves it to the caller's time limit.
//
// ReplyReader reads everything the terminal sends for the whole run, one byte
// at a time: answers (whenever they come, a second one, a huge one, a broken
// one) are recognised by their forms and dropped, what they say is kept, and
// only keystrokes are handed back as typed input, in order. The answers' forms:
// CSI with a private marker (? = < >), CSI ... t, n, c, x or y (a mode report
// CSI ? mode ; Pm $ y too), CSI row ; col R (a cursor position report, the
// answer to CSI 6 n, by which a session paces its frames: session.h),
// and the string commands (DCS, APC, OSC, PM, SOS) up to their terminator;
// keys never take those forms (a string command's introducer alone is
// Alt+P, Alt+_, ...). A sequence past kMaxSequence bytes is no keystroke: the
// rest of it is dropped without being kept. Every size an answer gives is
// bounded (kMaxCellPixels, kMaxAreaPixels) or not taken at all.
//
// What a terminal is, from these answers and the rest that is known of it,
// is its description (description.h), and the mode table (modes.h) chooses
// from that. Inside tmux or screen the multiplexer answers for itself: it
// passes sixel on only where it says attribute 4, and kitty graphics never.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace terminal {

inline constexpr char kQueries[] =
    "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
    "\x1b[?1;1;0S"
    "\x1b[?2;1;0S"
    "\x1b[?2;1S"
    "\x1b[14t"
    "\x1b[16t"
    "\x1b[=3n"
    "\x1b[<c"
    "\x1b[c";

// How long a terminal may take to answer a question, over ssh and a board's
// links too: the terminal device's detection and each step of the door's.
inline constexpr int kDetectMs = 600;

// The largest sizes taken from a terminal: a cell, and a text area or image.
inline constexpr int kMaxCellPixels = 1024;
inline constexpr int kMaxAreaPixels = 32767;

struct Answers {
    bool attributes = false;     // the device attributes came: nothing more will
    int terminal_class = 0;      // their first number (CSI ? class ; ... c): 62 VT220, 63 VT320, ...; 0: not said
    bool sixel = false;          // attribute 4
    bool kitty = false;          // the graphics query was answered OK
    bool cterm = false;          // CTerm's own device attributes
    int cterm_major = 0, cterm_minor = 0;  // its revision, 1;156 for 1.156
    bool cterm_attributes = false;  // CTerm's own attributes (CSI < 0 ; ... c) came
    bool pixel_operations = false;  // CTerm attribute 4: sixel
    bool bright_backgrounds = false;  // CTerm attribute 2: the blink bit may be a bright background (CSI ? 33 h)
    int colour_registers = 0;    // 0: not said
    int width_px = 0, height_px = 0;  // the text area; 0: not said
    int cell_width = 0, cell_height = 0;
    int graphic_width = 0, graphic_height = 0;  // the largest sixel image; 0: not said
    int sixel_scrolling = 0;  // DEC mode 80 as reported (CSI ? 80 ; Pm $ y): 1 set, 2 reset, ...; 0: not said
    // Cursor position reports (CSI row ; col R, the answer to CSI 6 n): how
    // many came (counting on past 2^32), and the places of the first
    // kKeptPositions, 1-based (0: not believable).
    static constexpr int kKeptPositions = 4;
    struct Position {
        int row = 0, col = 0;
    };
    std::uint32_t positions = 0;
    Position reported[kKeptPositions];
};

class ReplyReader {
public:
    // Takes the next byte from the terminal; appends to `typed` the bytes
    // that turn out to be typed input rather than an answer.
    void feed(std::uint8_t byte, std::string& typed);

    // What the unfinished sequence may still turn out to be: ESC alone, a
    // keystroke (ESC [ 1 ; 5, Alt+P's ESC P), or only an answer.
    enum class Pending { nothing, escape, key, answer };
    Pending pending() const;

    // Ends an unfinished sequence (no more of it came in time): one that may
    // be a keystroke is handed back as typed input, an answer is dropped.
    void finish(std::string& typed);

    // How long an unfinished sequence waits for its next byte before
    // finish() ends it: the rest of a key's sequence arrives at once, an
    // answer comes in one piece and one cut off for this long is dropped.
    static constexpr int kKeyRestMs = 50;
    static constexpr int kAnswerRestMs = 200;
    static constexpr int rest_ms(Pending p) { return p == Pending::answer ? kAnswerRestMs : kKeyRestMs; }

    const Answers& answers() const { return answers_; }

    static constexpr std::size_t kMaxSequence = 256;

private:
    enum class State { ground, escape, csi, string, string_escape };
    void start_escape();
    void csi_done(std::string& typed);
    void string_done();
    bool csi_is_answer() const;

    State state_ = State::ground;
    std::string sequence_;    // the sequence so far, ESC included, at most kMaxSequence bytes
    std::size_t length_ = 0;  // its whole length
    Answers answers_;
};

// True when TMUX or STY is set or TERM names screen or tmux.
bool inside_multiplexer(const char* tmux, const char* sty, const char* term);

}  // namespace terminal
