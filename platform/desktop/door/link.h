// platform/desktop/door/link.h - the door's connection to its caller.
//
// Either the door's standard input and output (a PTY the board holds) or a
// telnet socket the board handed down (telnet.h does the protocol: what goes
// out has 0xFF doubled, what comes in has the commands taken out, and the
// caller's size from NAWS), or a socket of plain bytes (a board's relay that
// speaks telnet with the caller itself). Nothing here blocks:
//
//   send()    appends bytes for the caller (telnet-encoded on a socket)
//   ready()   sends what the link takes now; true once nothing is left and
//             the kernel's queue for the caller is short. While it is false
//             the door skips frames rather than queue them, so that what the
//             caller sees is current and a key is answered at once, at
//             9600 bit/s too.
//   drop()    forgets what has not gone out (never half a telnet command)
//   put_back  sends a few bytes waiting at most kPutBackWaitMs for the link
//             to take them; async-signal-safe, for the signal handlers
//   read()    the next input: a data byte, the caller's new size, nothing
//             yet, or gone (end of input, EIO, the socket closed or reset)
//
// The queue the door can see is the kernel's. On a socket, bytes are handed
// to it only while fewer than kMaxUnsent wait to be sent (SIOCOUTQNSD): a
// fast link sends each piece at once and takes the next, a slow one holds at
// most that much (half a second at 9600 bit/s) that can no longer be called
// back. On a terminal (TIOCOUTQ), while fewer than kMaxUnread wait for the
// board to read them. What a board buffers beyond that is the board's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/desktop/door/telnet.h"

namespace door::link {

inline constexpr int kPutBackWaitMs = 300;
inline constexpr std::size_t kMaxUnsent = 512;
inline constexpr std::size_t kMaxUnread = 8192;

// Standard input and output, or the connected stream socket `socket`,
// speaking telnet or carrying plain bytes.
void open_stdio();
void open_socket(int socket, bool telnet);
bool is_socket();

void send(std::string_view bytes);
bool ready();
void drop();
void put_back(const char* bytes, std::size_t count);

enum class Input { none, data, size, gone };
Input read(std::uint8_t& byte, telnet::Size& size);

// Whether input waits, within `ms` milliseconds (0: now).
bool input_within(int ms);

// Gives standard output its flags back; async-signal-safe. close() does it too.
void release();
void close();

}  // namespace door::link
