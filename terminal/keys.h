// terminal/keys.h - where one keystroke ends in a terminal's input.
//
// A keystroke is one byte (a printable ASCII key, Enter, Ctrl+C, ...), one
// character (UTF-8, or a code page 437 byte: every byte is a key of its own
// there), or an escape sequence: ESC alone (the Escape key), ESC [ ... final
// byte (arrows, function keys; also the Linux console's ESC [ [ A), ESC O x,
// or ESC followed by one character (Alt+key). Enter is CR, or CR LF or CR NUL
// as telnet clients send it. The reader feeds the bytes one at a time and
// stops as soon as the keystroke is whole, so that whatever was typed after
// it stays unread.
//
// `soon` means: the keystroke is whole unless another byte is already
// waiting (ESC is the Escape key unless the rest of a sequence came with it:
// a key typed after Escape is a keystroke of its own). `enter`: CR, whole
// but for an LF or NUL that came with it. `more` means more bytes belong to
// it; a reader waits for them only briefly, since a sequence arrives in one
// piece. `apart`: the byte is not the keystroke's, which was whole before it.
// Keystrokes are cut at kMaxKeyBytes.
#pragma once

#include <cstdint>

namespace terminal {

inline constexpr int kMaxKeyBytes = 32;

class KeyReader {
public:
    enum class Next { whole, soon, enter, more, apart };

    // `utf8`: the terminal sends UTF-8; else each byte is a character.
    explicit KeyReader(bool utf8 = true) : utf8_(utf8) {}

    // Takes the next byte of the keystroke and says what follows.
    Next feed(std::uint8_t byte);

private:
    enum class State { start, escape, csi_first, csi, ss3, utf8, carriage_return };
    bool utf8_;
    State state_ = State::start;
    int count_ = 0;          // bytes taken
    int continuation_ = 0;   // UTF-8 bytes still to come
};

}  // namespace terminal
