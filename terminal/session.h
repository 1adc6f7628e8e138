// terminal/session.h - a terminal session, whatever carries its bytes.
//
// The terminal device (its tty, tty.h) and the door (standard I/O or a
// socket, door/link.h) hold the same kind of session with a terminal,
// through a pipe (pipe.h); all of it but the pipe lives here, once:
//
//   frames    each frame wrapped in synchronized output (DEC mode 2026,
//             CSI ? 2026 h ... l), which terminals that have it use to show
//             whole frames and the others ignore as a mode they do not know;
//             a frame that would change nothing is no bytes at all. A frame
//             is sent only once the pipe has taken the last one, else it is
//             skipped, so that what the terminal shows is current.
//   pacing    where the terminal answers a cursor position report (the
//             door's callers), each frame ends with one (CSI 6 n) and the
//             next goes only once it is answered: a terminal answers in
//             order, after it has drawn what came before, so at most one
//             frame is on its way however much a link, a board or a web
//             page buffers; a wait is bounded (kAnswerWaitMs)
//   layout    a mode (modes.h) fitted to the terminal's area, half blocks
//             standing in where its picture does not fit; the frame after a
//             layout clears the screen to black and sends every cell, and
//             whatever of an earlier frame had not gone out is dropped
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
//             its rest (ReplyReader::rest_ms) is ended; each wait for an
//             answer is bounded; a look at the input takes a bounded number
//             of bytes however fast they come; exactly one keystroke is
//             taken, so that what was typed after it stays unread
//
// Raw mode, signals and what the terminal is are the device's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "terminal/detect.h"
#include "terminal/keys.h"
#include "terminal/modes.h"
#include "terminal/pipe.h"

namespace terminal {

inline constexpr char kFrameBegins[] = "\x1b[?2026h";
inline constexpr char kFrameEnds[] = "\x1b[?2026l";

// The cursor position report's question (DSR 6, answered CSI row ; col R),
// and how long a session paced by answers waits for the answer once the
// pipe has taken the frame before sending the next all the same: a whole
// 16-colour frame at 9600 bit/s through a board's buffers, and more.
inline constexpr char kAskPosition[] = "\x1b[6n";
inline constexpr int kAnswerWaitMs = 10000;
// How long a frame waits for the last one's answer once the pipe has taken
// it all: a terminal on a fast link answers within that, and the frame goes
// at once rather than at the next frame's time.
inline constexpr int kAnswerLookMs = 2;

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
inline constexpr char kSixelScrollingOn[] = "\x1b[?80l";

// The sequence that puts mode 80 back: set again where the terminal said it
// was set (Pm 1, or 3: permanently), else reset, its default, also where it
// did not answer (Pm 0).
const char* sixel_scrolling_restore(int reported);

// How a session takes the terminal's screen and gives it back.
struct Takeover {
    bool alternate = false;    // the alternate screen, given back as it was
    bool images = true;        // an image may be cut short: ST ends it on leaving
    bool cterm_sixel = false;  // CTerm's sixel scrolling off while drawing
    int sixel_scrolling = 0;   // mode 80 as the terminal reported it (Answers)
    bool ice = false;          // iCE colours: a CTerm's blink bit as a bright background while drawing
    bool operator==(const Takeover&) const = default;
};

// Appends what enters the session.
void enter_screen(const Takeover& takeover, std::string& out);

// Appends what changes a screen entered as `from` to `to` (a new choice of
// picture): CTerm's sixel scrolling turned off, or put back; its iCE colours
// on or off.
void change_screen(const Takeover& from, const Takeover& to, std::string& out);

// Appends what ends a frame cut short (at a new layout, and as the screen is
// given back): ST for an image it was inside, `clear_images` (a mode's
// clear, see modes.h), and the end of synchronized output.
void end_cut_frame(const Takeover& takeover, std::string_view clear_images, std::string& out);

// Appends what gives the screen back; `clear_images` (a mode's clear, see
// modes.h) goes right after the end of any image cut short; mode 80's
// sequence comes last but for leaving the alternate screen.
void leave_screen(const Takeover& takeover, std::string_view clear_images, std::string& out);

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
// forgets `typed`: more(typed, enter) appends what came next and is false
// when nothing more will, so that the rest of an escape sequence or of a
// character is taken with it, and nothing after it; `enter`: the key is an
// Enter's CR, whose LF or NUL, if any came with it, more() takes itself. A
// key that the reply reader handed back alone (Escape) is whole. `utf8`: the
// terminal sends UTF-8; else each byte is a key.
template <typename More>
void take_key(std::string& typed, bool utf8, More more) {
    using Next = KeyReader::Next;
    KeyReader key(utf8);
    Next next = Next::more;
    for (std::size_t used = 0;;) {
        while (used < typed.size()) {
            next = key.feed(static_cast<std::uint8_t>(typed[used++]));
            if (next == Next::whole || next == Next::apart) break;
        }
        if ((next != Next::more && next != Next::enter) || !more(typed, next == Next::enter)) break;
    }
    typed.clear();
}


// The frames of one layout: a mode fitted to an area, and the rule that the
// first frame after it clears the screen and draws everything. The modes
// keep their pictures' state (modes.h): one Frames is laid out at a time.
class Frames {
public:
    // Lays `mode` out for `area`, or half blocks where its picture does not fit.
    void lay_out(const Mode& mode, const Area& area);

    // Appends the frame of `screen` (320 x 200 palette indices, colours[index]
    // = 0xRRGGBB), wrapped, or nothing when it would change nothing.
    void encode(const std::uint8_t* screen, const std::uint32_t* colours, std::string& out);

    const Drawing& drawing() const { return drawing_; }

private:
    Drawing drawing_;
    bool clear_ = true;
};

// The bytes that clear the screen to black in the area's colours; for a
// CTerm (its images start at the page's corner) in the palette's black.
const char* clear_to_black(const Area& area);

// How a session reads its pipe.
struct Reading {
    std::size_t most_per_look;  // bytes taken at one look at the most, however fast they come
    // A key's bytes come together (a local tty): ESC with nothing right
    // behind it is the Escape key at once. Over a link that may cut them
    // apart, it is once its rest has passed.
    bool keys_come_whole;
    void (*between)();  // called at each step of a wait; nullptr: nothing
};

// A session over `pipe`: its frames and its input.
class Session {
public:
    Session(const Pipe& pipe, Reading reading) : pipe_(pipe), reading_(reading) {}

    // A new session: nothing read yet, no layout, the screen taken as `takeover` says.
    void start(const Takeover& takeover);
    void set_takeover(const Takeover& takeover) { takeover_ = takeover; }

    // Lays `mode` out for `area` (Frames::lay_out): what had not gone out is
    // dropped, and a frame cut short ended (end_cut_frame, with `mode`'s
    // clear) where one has been sent since the screen was taken.
    void lay_out(const Mode& mode, const Area& area);
    bool laid_out() const { return laid_out_; }
    // The next frame needs a new layout (the screen was given back, and
    // taken again).
    void forget_layout() { laid_out_ = drawn_ = false; }
    const Drawing& drawing() const { return frames_.drawing(); }

    // Sends the frame of `screen`, unless the pipe is still taking in an
    // earlier one, or the terminal has not yet answered for it: then it is
    // skipped. The first after a layout always goes.
    void show(const std::uint8_t* screen, const std::uint32_t* colours);

    // Frames paced by the terminal's answers (above), from the next frame on.
    void pace_by_answers(bool on);
    // Position reports asked for that have not come.
    bool answers_owed() const;
    // Reads, for at most `ms`, what the terminal still owes (the position
    // reports asked for, the rest of an answer begun), so that none of it
    // is left for whoever reads the terminal next; it stops at a keystroke,
    // which is read with it. False when the terminal has gone.
    bool take_owed_answers(int ms);

    // What ends take_input() besides there being nothing more to read: a
    // keystroke's bytes handed back, the device attributes come, or the
    // answer that was being received ended.
    enum class Until { keystroke, attributes, answer_end };

    // Reads what waits, waiting at most `wait_ms` for the first byte, at most
    // Reading::most_per_look bytes, until `until`. False when the terminal
    // has gone.
    bool take_input(int wait_ms, Until until);

    // Takes input for at most `ms` until done(), sending what the pipe holds
    // meanwhile; false when the terminal has gone.
    template <typename Done>
    bool wait(int ms, Until until, Done done) {
        bool here = true;
        wait_until(ms, now_ms, done, [&](int left_ms) {
            pipe_.ready();
            here = take_input(left_ms, until);
            if (reading_.between != nullptr) reading_.between();
            return here;
        });
        return here;
    }

    // Sends `query` and waits as wait() does.
    template <typename Done>
    bool ask(std::string_view query, int ms, Until until, Done done) {
        pipe_.send(query);
        return wait(ms, until, done);
    }

    // Whether a keystroke has been typed, looking at what waits now; false
    // in `here` when the terminal has gone.
    bool key_typed(bool& here);

    // Takes the keystroke typed (key_typed()), and the rest of its sequence
    // or character where it comes within a key's rest (an Enter's LF or NUL
    // where it came with it), and nothing after it.
    void take_typed_key();
    // How the terminal sends characters: UTF-8 (the default), or code page
    // 437, where every byte is a key of its own.
    void set_key_charset(Charset charset) { key_charset_ = charset; }

    const Answers& answers() const { return input_.answers(); }
    ReplyReader::Pending pending() const { return input_.pending(); }
    std::string& typed() { return input_.typed(); }

private:
    const Pipe& pipe_;
    Reading reading_;
    Takeover takeover_;
    Frames frames_;
    Input input_;
    bool laid_out_ = false;
    bool fresh_layout_ = false;  // no frame sent since the layout
    bool drawn_ = false;         // a frame sent since the screen was taken
    Charset key_charset_ = Charset::utf8;
    bool paced_ = false;
    std::uint32_t asked_ = 0;        // position reports asked for; answers().positions counts those that came
    long long answer_wait_from_ = 0;  // when the pipe had taken the frame still unanswered; 0: not yet
    std::string frame_;

    bool awaiting_answer();
};

}  // namespace terminal
