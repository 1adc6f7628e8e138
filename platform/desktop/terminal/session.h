// platform/desktop/terminal/session.h - a terminal session, whatever carries its bytes.
//
// The terminal device (a tty, through writer.h) and the door (standard I/O
// or a telnet socket, through its link) hold the same kind of session with
// a terminal; what they share of it lives here, once:
//
//   frames    each frame wrapped in synchronized output (DEC mode 2026,
//             CSI ? 2026 h ... l), which terminals that have it use to show
//             whole frames and the others ignore as a mode they do not know;
//             a frame that would change nothing is no bytes at all
//   entering  no autowrap, no cursor (and the alternate screen, where the
//             session has one); leaving ends an image cut short and
//             synchronized output, resets the colours and gives all of it
//             back (a session without the alternate screen clears the
//             screen and homes the cursor instead)
//   CTerm's   sixel scrolling (DEC mode 80), off while a picture is drawn
//             from the page's corner and put back as the terminal reported
//             it (below)
//   input     everything the terminal sends goes through one reply reader
//             (detect.h): answers are dropped whenever they come and only
//             keystrokes are typed input; a sequence left unfinished past
//             its rest (ReplyReader::rest_ms) is ended; wait_until() bounds
//             each wait for an answer; take_key() takes exactly one
//             keystroke, so that what was typed after it stays unread
//
// How bytes are read and written (raw mode, non-blocking writes, telnet) is
// the transport's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/desktop/terminal/detect.h"
#include "platform/desktop/terminal/keys.h"

namespace terminal {

inline constexpr char kFrameBegins[] = "\x1b[?2026h";
inline constexpr char kFrameEnds[] = "\x1b[?2026l";

// Where a frame begun in `out` starts, and where its content does.
struct FrameStart {
    std::size_t before = 0, content = 0;
};

// Begins a frame at the end of `out`, with `clear` (the bytes that clear
// the screen; empty: none) first.
FrameStart begin_frame(std::string& out, std::string_view clear);

// Ends the frame begun at `start`; takes it out of `out` again when it
// holds nothing (no clear, no content).
void end_frame(std::string& out, FrameStart start);

// CTerm's sixel display mode, DEC private mode 80, the other way round from
// the VT340's manual (CTerm's own documentation says so). Set, an image
// starts at the page's top left, never scrolls the page, leaves the cursor
// where it was, and a sixel newline that would take a band past the page's
// bottom edge is ignored. Reset (its default), an image starts at the
// cursor, a newline that would take a band past the bottom scrolls the page
// up a text row, and the image ends with a sixel newline. The pictures drawn
// from the page's corner need it set: kSixelScrollingOff as the session
// enters, and on leaving what sixel_scrolling_restore gives for the mode the
// terminal reported when it was asked (kAskSixelScrolling, DECRQM, answered
// CSI ? 80 ; Pm $ y).
inline constexpr char kAskSixelScrolling[] = "\x1b[?80$p";
inline constexpr char kSixelScrollingOff[] = "\x1b[?80h";

// The sequence that puts mode 80 back: set again where the terminal said it
// was set (Pm 1, or 3: permanently), else reset, its default, also where it
// did not answer (Pm 0).
const char* sixel_scrolling_restore(int reported);

// How a session takes the screen and gives it back.
struct Screen {
    bool alternate = false;    // the alternate screen, given back as it was
    bool images = true;        // an image may be cut short: ST ends it on leaving
    bool cterm_sixel = false;  // CTerm's sixel scrolling off while drawing
    int sixel_scrolling = 0;   // mode 80 as the terminal reported it (Answers)
};

// Appends what enters the session.
void enter_screen(const Screen& screen, std::string& out);

// Appends what ends a frame cut short (at a new layout, and as the screen is
// given back): ST for an image it was inside, `clear_images` (a mode's
// clear, see modes.h), and the end of synchronized output.
void end_cut_frame(const Screen& screen, std::string_view clear_images, std::string& out);

// Appends what gives the screen back; `clear_images` (a mode's clear, see
// modes.h) goes right after the end of any image cut short; mode 80's
// sequence comes last but for leaving the alternate screen.
void leave_screen(const Screen& screen, std::string_view clear_images, std::string& out);

// The input side of a session: the reply reader, with the typed input it
// hands back and the time its last byte came (in the caller's milliseconds).
class Input {
public:
    // Feeds one byte that came at `now_ms`; a sequence left unfinished past
    // its rest before it is ended first.
    void feed(std::uint8_t byte, long long now_ms);
    // Ends a sequence left unfinished past its rest.
    void settle(long long now_ms);
    // Ends a sequence that may be the Escape key alone: nothing came behind it.
    void end_escape();

    ReplyReader::Pending pending() const { return reader_.pending(); }
    const Answers& answers() const { return reader_.answers(); }
    std::string& typed() { return typed_; }

private:
    ReplyReader reader_;
    std::string typed_;
    long long last_ms_ = 0;
};

// Calls step(ms left) while done() is false and `ms` have not passed, as
// `now_ms` tells; a step that returns false ends the wait.
template <typename Now, typename Done, typename Step>
void wait_until(int ms, Now now_ms, Done done, Step step) {
    const long long deadline = now_ms() + ms;
    while (!done()) {
        const long long left = deadline - now_ms();
        if (left <= 0 || !step(static_cast<int>(left))) return;
    }
}

// Takes exactly one keystroke off the front of `typed` (not empty) and
// forgets `typed`: more(typed) appends what came next and is false when
// nothing more will, so that the rest of an escape sequence or of a
// character is taken with it, and nothing after it. A key that the reply
// reader handed back alone (Escape) is whole.
template <typename More>
void take_key(std::string& typed, More more) {
    KeyReader key;
    KeyReader::Next next = KeyReader::Next::more;
    for (std::size_t used = 0;;) {
        while (used < typed.size()) {
            next = key.feed(static_cast<std::uint8_t>(typed[used++]));
            if (next == KeyReader::Next::whole) break;
        }
        if (next != KeyReader::Next::more || !more(typed)) break;
    }
    typed.clear();
}

}  // namespace terminal
