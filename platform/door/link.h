// platform/door/link.h - the door's connection to its caller.
//
// Either the door's standard input and output (a PTY the board holds) or a
// telnet socket the board handed down (telnet.h does the protocol: what goes
// out has 0xFF doubled, what comes in has the commands taken out, and the
// caller's size from NAWS), or a socket of plain bytes (a board's relay that
// speaks telnet with the caller itself). It is the door's session's pipe
// (terminal/pipe.h), and nothing here blocks for long:
//
//   send()    appends bytes for the caller (telnet-encoded on a socket)
//   ready()   sends what the link takes now (on a socket waiting up to
//             kSendWaitMs at a time, kMaxSendMs in all, for the kernel's
//             queue to go out); true once nothing is left and
//             the kernel's queue for the caller is short. While it is false
//             the door skips frames rather than queue them, so that what the
//             caller sees is current and a key is answered at once, at
//             9600 bit/s too.
//   drop()    forgets what has not gone out, but for the rest of a telnet
//             command or doubled 0xFF that went out in part, and the
//             answers to the caller's requests
//   put_back  sends a few bytes waiting at most terminal::kPutBackWaitMs for the link
//             to take them, after the rest of a telnet unit cut short;
//             async-signal-safe, for the signal handlers
//   read()    takes one byte of input: a data byte, a byte of a telnet
//             command (used: nothing for the door; NAWS sets size()),
//             nothing yet, or gone (end of input, EIO, the socket closed or
//             reset, or the output failed: a caller no write reaches has
//             gone too)
//
// read() takes one byte a call, so the door bounds what it reads in one look
// however fast the caller sends; a byte is taken off the kernel's queue only
// once it has been used (a socket is read ahead with MSG_PEEK), so that what
// the caller typed after the door's last key stays for the board.
//
// The queue the door can see is the kernel's. On a TCP socket (TCP_NODELAY:
// each piece goes at once), bytes are handed to it only while fewer than
// kMaxUnsent wait to be sent (SIOCOUTQNSD; TCP_NOTSENT_LOWAT makes POLLOUT
// mean that): a fast link sends each piece at once and takes the next, a
// slow one holds at most that much (half a second at 9600 bit/s) that can no
// longer be called back; and ready() is true only once all but kMaxUnsent
// of what was sent has been acknowledged (SIOCOUTQ). On a UNIX socket (a
// board's relay, a socket pair), while fewer than kMaxUnread wait for the
// other end to read them, and ready() once it has read them (SIOCOUTQ). On
// a terminal (TIOCOUTQ), while fewer than kMaxUnread wait for the board to
// read them. What the caller's end buffers beyond that (a board, a browser,
// a terminal that draws slowly) no count of the kernel's shows: the session
// paces the frames by the terminal's own answers for that
// (terminal/session.h). Answers to the caller's
// telnet requests wait in the door's queue at most kMaxReplies bytes; a
// caller that asks more while it reads nothing gets no more answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/door/telnet.h"
#include "terminal/pipe.h"

namespace door::link {

inline constexpr std::size_t kMaxUnsent = 512;
inline constexpr std::size_t kMaxUnread = 8192;
inline constexpr std::size_t kMaxReplies = 1024;
inline constexpr int kSendWaitMs = 1, kMaxSendMs = 8;

// Standard input and output, or the connected stream socket `socket`,
// speaking telnet or carrying plain bytes.
void open_stdio();
void open_socket(int socket, bool telnet);
bool is_socket();

// send, ready, drop, put_back, read, and whether input waits within `ms`
// milliseconds (0: now).
extern const terminal::Pipe pipe;

// The caller's size as NAWS last said it (0: not said).
telnet::Size size();

// Gives standard output its flags back, and the socket its TCP options;
// async-signal-safe. close() does it too.
void release();
// Takes off the socket what read() has used (and the LF or NUL of an Enter
// sent as CR LF or CR NUL, when it is there), and forgets the link.
void close();

}  // namespace door::link
