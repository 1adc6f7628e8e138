// platform/door/telnet.cpp - 0xFF doubling out, commands and NAWS in.
#include "platform/door/telnet.h"

namespace telnet {

void encode(std::string_view data, std::string& out) {
    for (char c : data) {
        out += c;
        if (static_cast<std::uint8_t>(c) == kIAC) out += c;
    }
}

Decoder::Decoder() {
    us_[kECHO] = us_[kSGA] = Q::want_yes;
    him_[kNAWS] = Q::want_yes;
}

void Decoder::reply(std::uint8_t verb, std::uint8_t option) {
    replies_ += static_cast<char>(kIAC);
    replies_ += static_cast<char>(verb);
    replies_ += static_cast<char>(option);
}

// RFC 1143 without its queue bits: the door asks for each option at most once.
Decoder::Fed Decoder::option(std::uint8_t verb, std::uint8_t option) {
    const bool on_our_side = verb == kDO || verb == kDONT;
    const bool enable = verb == kDO || verb == kWILL;
    Q& q = on_our_side ? us_[option] : him_[option];
    const bool wanted = on_our_side ? option == kECHO || option == kSGA : option == kNAWS;
    const std::uint8_t agree = on_our_side ? kWILL : kDO, refuse = on_our_side ? kWONT : kDONT;
    if (enable) {
        if (q == Q::want_yes) {
            q = Q::yes;  // the answer to our request
        } else if (q == Q::no) {
            if (wanted) {
                q = Q::yes;
                reply(agree, option);
            } else {
                reply(refuse, option);
            }
        }
    } else {
        if (q == Q::yes) reply(refuse, option);  // acknowledge the change
        q = Q::no;  // from want_yes: our request refused, which needs no answer
    }
    return Fed::nothing;
}

Decoder::Fed Decoder::end_subnegotiation() {
    state_ = State::data;
    if (sub_overflow_ || sub_length_ != 5 || sub_[0] != kNAWS) return Fed::nothing;
    size_.columns = sub_[1] << 8 | sub_[2];
    size_.rows = sub_[3] << 8 | sub_[4];
    return Fed::size;
}

Decoder::Fed Decoder::feed(std::uint8_t byte) {
    switch (state_) {
        case State::carriage_return:
            state_ = State::data;
            if (byte == 0 || byte == '\n') return Fed::nothing;  // CR NUL, CR LF: Enter, already given
            [[fallthrough]];
        case State::data:
            if (byte == kIAC) {
                state_ = State::command;
                return Fed::nothing;
            }
            if (byte == '\r') state_ = State::carriage_return;
            data_ = byte;
            return Fed::data;
        case State::command:
            state_ = State::data;
            if (byte == kIAC) {
                data_ = kIAC;
                return Fed::data;
            }
            if (byte == kWILL || byte == kWONT || byte == kDO || byte == kDONT) {
                verb_ = byte;
                state_ = State::option;
            } else if (byte == kSB) {
                sub_length_ = 0;
                sub_overflow_ = false;
                state_ = State::subnegotiation;
            } else if (byte == kIP) {
                data_ = 0x03;
                return Fed::data;
            }
            return Fed::nothing;  // NOP, GA, AYT, a stray SE, ...: nothing to do
        case State::option:
            state_ = State::data;
            return option(verb_, byte);
        case State::subnegotiation:
            if (byte == kIAC) {
                state_ = State::subnegotiation_iac;
                return Fed::nothing;
            }
            break;
        case State::subnegotiation_iac:
            if (byte == kSE) return end_subnegotiation();
            if (byte != kIAC) {
                // A command inside a subnegotiation: the peer broke it off.
                state_ = State::command;
                return feed(byte);
            }
            state_ = State::subnegotiation;
            break;
    }
    // A byte of the subnegotiation.
    if (sub_length_ < sub_.size()) {
        sub_[sub_length_++] = byte;
    } else {
        sub_overflow_ = true;
    }
    return Fed::nothing;
}

}  // namespace telnet
