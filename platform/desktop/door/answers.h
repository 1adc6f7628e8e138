// platform/desktop/door/answers.h - what the caller's terminal says of itself.
//
// A door's caller may have any terminal, and some display what they do not
// understand, so the door asks little and in two steps:
//
//   kAskAttributes   CSI c, the primary device attributes, which every
//                    terminal that speaks ANSI answers or ignores. CTerm
//                    answers CSI = 67;84;101;114;109;... c ("CTerm" and its
//                    revision); others CSI ? ... c.
//   kAskCTerm        to a CTerm only, after its sixel scrolling (DEC mode
//                    80, terminal::kAskSixelScrolling, answered
//                    CSI ? 80 ; Pm $ y): its screen in pixels (CSI ? 2 ; 1 S,
//                    answered CSI ? 2 ; 0 ; Px ; Py S) and then its own device
//                    attributes (CSI < 0 c, answered CSI < 0 ; Ps... c, where
//                    4 means pixel operations: sixel). That last answer ends
//                    the asking.
//
// The caller's bytes go through terminal::ReplyReader (detect.h) for the
// whole call: answers of any form, whenever they come, are dropped and what
// they say kept in terminal::Answers; only keys are handed back as typed
// input. Its graphic_width/height is the screen CTerm's XTSRGA answer gives.
//
// choose_picture then decides what the caller is shown, as a terminal mode
// (modes.h) and the area it is laid out for: sixel for a CTerm with pixel
// operations, the text rendition otherwise, in 24-bit colour for a CTerm (it
// has SGR 38;2) and the 16 ANSI colours for anything else, and those of the
// VGA whatever the character set.
#pragma once

#include "platform/desktop/terminal/detect.h"
#include "platform/desktop/terminal/modes.h"
#include "platform/desktop/terminal/session.h"

namespace door {

inline constexpr char kAskAttributes[] = "\x1b[c";
inline constexpr char kAskCTerm[] = "\x1b[?2;1S\x1b[<0c";

// What the caller of cols x rows cells is shown, from its answers; `utf8`
// when the door writes UTF-8 (the drop file or --charset says so). A CTerm's
// screen is cols * 8 x rows * 16 pixels where it does not say (its own font);
// sixel's area is that screen as cells of one pixel, so that the mode uses
// the largest step of the sixel ladder that fits it, centred, in an image of
// at most terminal::kMaxSixelPixels a side, offsets included (fit_sixel),
// drawn with the CTerm's sixel scrolling off (terminal/session.h); a screen
// too large for that gets the text rendition.
terminal::Drawing choose_picture(const terminal::Answers& answers, int cols, int rows, bool utf8);

// How the door takes the caller's screen for `drawing`: its own screen, no
// alternate one; a sixel picture drawn from the page's corner, with the
// caller's sixel scrolling (`sixel_scrolling`, as it reported it) off.
terminal::Screen screen_for(const terminal::Drawing& drawing, int sixel_scrolling);

}  // namespace door
