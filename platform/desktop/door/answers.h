// platform/desktop/door/answers.h - what the caller's terminal says of itself.
//
// A door's caller may have any terminal, and some display what they do not
// understand, so the door asks little and in two steps:
//
//   kAskAttributes   CSI c, the primary device attributes, which every
//                    terminal that speaks ANSI answers or ignores. CTerm
//                    answers CSI = 67;84;101;114;109;... c ("CTerm" and its
//                    revision); others CSI ? ... c.
//   kAskCTerm        to a CTerm only: its screen in pixels (CSI ? 2 ; 1 S,
//                    answered CSI ? 2 ; 0 ; Px ; Py S) and then its own device
//                    attributes (CSI < 0 c, answered CSI < 0 ; Ps... c, where
//                    4 means pixel operations: sixel). That last answer ends
//                    the asking.
//
// AnswerReader takes the bytes that come back one at a time. A control
// sequence whose parameters start with one of < = > ? is a terminal's answer,
// never a key (no key sends one), and is taken in whether or not it is one of
// the above; everything else (keys typed meanwhile, arrows included) is
// handed back, in order, as typed input. A sequence longer than kMaxSequence
// is typed input too, so that a caller cannot make the reader hold bytes.
//
// choose_picture then decides what the caller is shown: sixel for a CTerm
// with pixel operations, the text rendition otherwise, in 24-bit colour for a
// CTerm (it has SGR 38;2) and the 16 ANSI colours for anything else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/desktop/terminal/sixel.h"
#include "platform/desktop/terminal/text_picture.h"

namespace door {

inline constexpr char kAskAttributes[] = "\x1b[c";
inline constexpr char kAskCTerm[] = "\x1b[?2;1S\x1b[<0c";

struct Answers {
    bool attributes = false;        // a primary device attributes answer came
    bool cterm = false;             // ... and it was CTerm's
    bool cterm_attributes = false;  // CTerm's own attributes came: nothing more will
    bool pixel_operations = false;  // CTerm attribute 4
    int width_px = 0, height_px = 0;  // the screen, CTerm's XTSRGA answer; 0: not said
};

class AnswerReader {
public:
    // Takes the next byte from the caller; appends to `typed` the bytes that
    // turn out to be typed input rather than an answer.
    void feed(std::uint8_t byte, std::string& typed);

    // An unfinished sequence becomes typed input (the time is up).
    void finish(std::string& typed);

    const Answers& answers() const { return answers_; }

    static constexpr std::size_t kMaxSequence = 64;

private:
    enum class State { ground, escape, csi };
    void csi_done(std::string& typed);

    State state_ = State::ground;
    std::string sequence_;
    Answers answers_;
};

enum class Kind { text, sixel };

struct Picture {
    Kind kind = Kind::text;
    terminal::Colours colours = terminal::Colours::ansi_16;
    terminal::Charset charset = terminal::Charset::cp437;
    terminal::SixelLayout sixel;  // when kind is sixel
};

// What the caller of cols x rows cells is shown, from its answers; `utf8`
// when the door writes UTF-8 (the drop file or --charset says so). A CTerm's
// screen is cols * 8 x rows * 16 pixels where it does not say (its own font);
// sixel uses the largest step of the sixel ladder that fits it, centred.
Picture choose_picture(const Answers& answers, int cols, int rows, bool utf8);

}  // namespace door
