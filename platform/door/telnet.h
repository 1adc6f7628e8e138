// platform/door/telnet.h - the telnet layer of a door on a raw socket (RFC 854).
//
// A board that hands its door the caller's socket (DOOR32.SYS comm type 2, a
// BBSDEV.DRP socket) leaves the telnet protocol to the door:
//
//   - encode: everything the door sends has each 0xFF byte doubled, since a
//     single 0xFF (IAC) starts a command.
//   - Decoder: what comes back is fed one byte at a time. Commands are taken
//     out: IAC WILL / WONT / DO / DONT x, the two-byte commands (NOP, GA,
//     AYT, ...), and IAC SB x ... IAC SE, gathered into a bounded buffer (a
//     longer one is dropped whole). IAC IAC is a 0xFF data byte; IAC IP (the
//     caller's interrupt) is Ctrl+C. Enter arrives as CR LF or CR NUL and comes
//     out as CR alone. IAC SB NAWS w16 h16 IAC SE (RFC 1073; 0xFF doubled
//     inside, big-endian, 0 meaning not said) reports the caller's size.
//
// The board has negotiated the connection already, and the door neither
// knows nor undoes what it agreed. kStart asks for what the door needs, each
// option once: WILL ECHO and WILL SGA (RFC 857, 858: the door echoes nothing,
// and the caller's telnet sends each key as it is typed rather than a line at
// a time) and DO NAWS (the caller's size; a client already sending it may
// stay silent, which RFC 854 allows, and the size then comes from the drop
// file or defaults). Requests from the peer are answered after RFC 1143:
// ECHO and SGA on the door's side and NAWS on the caller's are agreed, every
// other option refused, and a request for the state an option is already in,
// or the answer to the door's own request, gets no reply, so two sides that
// follow the RFC never loop. Answers collect in replies() for the door to
// send as they are (commands are not 0xFF-doubled).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace telnet {

inline constexpr std::uint8_t kIAC = 255, kDONT = 254, kDO = 253, kWONT = 252, kWILL = 251, kSB = 250,
                              kIP = 244, kSE = 240;
inline constexpr std::uint8_t kECHO = 1, kSGA = 3, kNAWS = 31;

// IAC WILL ECHO, IAC WILL SGA, IAC DO NAWS.
inline constexpr char kStart[] = "\xff\xfb\x01\xff\xfb\x03\xff\xfd\x1f";

// Appends `data` to `out` with each 0xFF doubled.
void encode(std::string_view data, std::string& out);

struct Size {
    int columns = 0, rows = 0;  // 0: not said
};

class Decoder {
public:
    enum class Fed { nothing, data, size };

    // The decoder as it is after the door has sent kStart.
    Decoder();

    // Takes the next byte from the peer: `data` means data() is a byte of
    // input (a key's), `size` that size() has the caller's new size.
    Fed feed(std::uint8_t byte);

    std::uint8_t data() const { return data_; }
    Size size() const { return size_; }

    // The last data byte was a CR: an LF or NUL that comes next belongs to it.
    bool after_carriage_return() const { return state_ == State::carriage_return; }

    // Answers owed to the peer; the door sends them and clears the string.
    std::string& replies() { return replies_; }

    // The most a subnegotiation may hold; NAWS needs 4 bytes, 8 when doubled.
    static constexpr std::size_t kMaxSubnegotiation = 64;

private:
    enum class State { data, carriage_return, command, option, subnegotiation, subnegotiation_iac };
    enum class Q : std::uint8_t { no, yes, want_yes };

    Fed option(std::uint8_t verb, std::uint8_t option);
    Fed end_subnegotiation();
    void reply(std::uint8_t verb, std::uint8_t option);

    State state_ = State::data;
    std::uint8_t verb_ = 0;
    std::uint8_t data_ = 0;
    Size size_;
    std::array<Q, 256> us_{};    // options on the door's side
    std::array<Q, 256> him_{};   // options on the caller's side
    std::array<std::uint8_t, kMaxSubnegotiation> sub_{};
    std::size_t sub_length_ = 0;
    bool sub_overflow_ = false;
    std::string replies_;
};

}  // namespace telnet
