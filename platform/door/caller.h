// platform/door/caller.h - the door's caller: what its terminal says of
// itself, and what the door knows besides, as one description.
//
// A door's caller may have any terminal, and some display what they do not
// understand, so the door asks little and in two steps:
//
//   kAskAttributes   CSI c, the primary device attributes, which every
//                    terminal that speaks ANSI answers or ignores. CTerm
//                    answers CSI = 67;84;101;114;109;... c ("CTerm" and its
//                    revision); others CSI ? class ; attributes c (62 and
//                    up: a VT220 or later; attribute 4: sixel).
//   second_questions then, by that answer: to a CTerm its sixel scrolling
//                    (DEC mode 80, terminal::kAskSixelScrolling), its
//                    screen in pixels (CSI ? 2 ; 1 S, answered
//                    CSI ? 2 ; 0 ; Px ; Py S) and its own attributes
//                    (CSI < 0 c, where 4 means pixel operations: sixel); to
//                    a terminal that said sixel, its pixels (CSI 14 t, 16 t)
//                    and its sixel limits (XTSMGRAPHICS); where the size is
//                    not known, the cursor sent to the far corner
//                    (CSI 999 ; 999 H, which stops at the last row and
//                    column) and a cursor position report (CSI 6 n), whose
//                    answer is its size; where the character set is not
//                    said, a character of two bytes in UTF-8 (U+00E9,
//                    C3 A9) written at the row's start and another report:
//                    column 2 is a terminal that decodes UTF-8, column 3 one
//                    that shows each byte (code page 437, or a board that
//                    converts the door's bytes); last, always, a report,
//                    whose answer ends the asking. ANSI.SYS and every
//                    ANSI-BBS terminal answer CSI 6 n, which also tells
//                    whether the frames can be paced by answers
//                    (terminal/session.h).
//
// The caller's bytes go through terminal::ReplyReader (detect.h) for the
// whole call: answers of any form, whenever they come, are dropped and what
// they say kept in terminal::Answers; only keys are handed back as typed
// input.
//
// describe() makes the caller's terminal::Description from its answers and
// what the door knows besides (Caller); the mode table (terminal/modes.h)
// chooses what it is shown from that alone, as for any terminal:
//   - sixel for a CTerm with pixel operations, its screen taken from the
//     page's corner (2 x 2 device pixels to each of the intro's on 640 x 400);
//     and for any other terminal that said sixel and its pixels, within its
//     limits, centred, off its last row;
//   - the text rendition otherwise, never the half blocks (a board's caller
//     reads the page's lines at any size): for a CTerm that has bright
//     backgrounds (its attribute 2) in the 16 colours with iCE colours, as
//     ANSI art is drawn; in 24-bit colour for any other CTerm, a VT220 or
//     later, or a terminal seen to decode UTF-8 (so that no colour theme
//     stands in for the intro's); in the 16 ANSI colours, those of the VGA,
//     for anything else;
// in UTF-8 where the drop file or --charset says so, or the terminal was
// seen to decode UTF-8, else code page 437; where it was not seen (no
// answer), UTF-8 for a VT220 or later that is no CTerm unless the board
// converts the door's code page 437 for its callers itself (no character is
// converted twice).
#pragma once

#include <optional>
#include <string>

#include "platform/door/telnet.h"
#include "terminal/description.h"
#include "terminal/detect.h"
#include "terminal/modes.h"
#include "terminal/session.h"

namespace door {

inline constexpr char kAskAttributes[] = "\x1b[c";

// The questions after the attributes' answer (or none, in time), the size
// among them where `ask_size`, the character set where `ask_charset`.
std::string second_questions(const terminal::Answers& answers, bool ask_size, bool ask_charset);

// The largest size believed of a caller, in cells each way.
inline constexpr int kMaxCells = 1000;
inline constexpr int kDefaultCols = 80, kDefaultRows = 25;
// The smallest size believed of the cursor's far corner.
inline constexpr int kMinAnsweredCols = 40, kMinAnsweredRows = 12;

// What the door knows of its caller besides the terminal's answers; sizes
// of 0 are not known.
struct Caller {
    int pty_cols = 0, pty_rows = 0;    // the terminal the board gives the door (standard I/O)
    telnet::Size naws;                 // the caller's telnet said (a socket)
    int file_cols = 0, file_rows = 0;  // the drop file said
    // The second questions' position reports begin with report first_report:
    // the size's where asked_size, then the character set's where asked_charset.
    std::uint32_t first_report = 0;
    bool asked_size = false, asked_charset = false;
    std::optional<terminal::Charset> charset;  // the drop file or --charset says which
    bool board_converts = false;       // the board makes its callers' character set of the door's code page 437
};

// Whether the PTY, NAWS or the drop file gives a believable size.
bool size_known(const Caller& caller);

// The caller's terminal. Its size, the first believable of: the PTY's,
// NAWS's, the terminal's own answer to the size question, the drop file's,
// else 80 x 25.
terminal::Description describe(const terminal::Answers& answers, const Caller& caller);

// How the door takes the caller's screen for `drawing`: its own screen, no
// alternate one; a CTerm's sixel picture drawn from the page's corner, with
// the caller's sixel scrolling (`sixel_scrolling`, as it reported it) off;
// iCE colours on while the 16 colours' text is drawn with them.
terminal::Takeover takeover_for(const terminal::Drawing& drawing, int sixel_scrolling);

}  // namespace door
