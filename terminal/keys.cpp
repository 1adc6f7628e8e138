/*
 * Finds where one keystroke ends by stepping a small state machine a byte at a time. The first
 * byte chooses the path: ESC, CR, a UTF-8 lead byte, or a byte that is whole by itself. Nothing
 * takes the state or the count back to the start, so a keystroke needs a fresh KeyReader.
 */
#include "terminal/keys.h"

namespace terminal {
namespace {

// The continuation bytes a UTF-8 lead byte announces (0 for anything else).
int continuation_bytes(std::uint8_t b) {
    if (b >= 0xC2 && b <= 0xDF) return 1;
    if (b >= 0xE0 && b <= 0xEF) return 2;
    if (b >= 0xF0 && b <= 0xF4) return 3;
    return 0;
}

}  // namespace

KeyReader::Next KeyReader::feed(std::uint8_t byte) {
    // The 32nd byte ends the keystroke in whatever state it is, so a sequence whose final byte
    // never comes cannot go on without end.
    if (++count_ >= kMaxKeyBytes) return Next::whole;
    switch (state_) {
        case State::start:
            if (byte == 0x1B) {
                state_ = State::escape;
                return Next::soon;
            }
            if (byte == '\r') {
                state_ = State::carriage_return;
                return Next::enter;
            }
            break;
        case State::escape:
            if (byte == '[') {
                state_ = State::csi_first;
                return Next::more;
            }
            if (byte == 'O') {
                state_ = State::ss3;
                return Next::more;
            }
            break;  // Alt+key: ESC and one character
        case State::csi_first:
            state_ = State::csi;
            if (byte == '[') return Next::more;  // ESC [ [ A: the Linux console's F1
            [[fallthrough]];
        case State::csi:
            return byte >= 0x40 && byte <= 0x7E ? Next::whole : Next::more;
        case State::ss3:
            return Next::whole;
        case State::utf8:
            return --continuation_ > 0 ? Next::more : Next::whole;
        case State::carriage_return:
            return byte == '\n' || byte == 0 ? Next::whole : Next::apart;  // CR LF, CR NUL
    }
    // Also reached after ESC, so Alt with a two-byte character (1B C3 A9) stays one keystroke: C3
    // leaves one byte to come, A9 ends it.
    continuation_ = utf8_ ? continuation_bytes(byte) : 0;
    if (continuation_ == 0) return Next::whole;
    state_ = State::utf8;
    return Next::more;
}

}  // namespace terminal
