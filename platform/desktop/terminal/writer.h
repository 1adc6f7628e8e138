// platform/desktop/terminal/writer.h - a terminal's output that never blocks.
//
// Everything the terminal device sends goes out through here, on a
// non-blocking description of the terminal: a link that stops reading (a
// stalled ssh, a paused terminal) never holds up the frame loop, a key or a
// signal.
//
//   frame()   the bytes of the next frame are appended here, once ready()
//   ready()   sends what the terminal takes of the pending bytes; true once
//             none is left. While it is false the caller skips frames rather
//             than queue them, so the picture never lags behind.
//   drop()    forgets whatever has not gone out (the next frame starts with
//             ESC, which ends any sequence the terminal was left inside)
//   put_back  sends a few bytes (the sequences that set the terminal's modes)
//             waiting at most kPutBackWaitMs for the terminal to take them;
//             async-signal-safe, so a signal handler may call it
//
// write_once and write_within are the writes underneath, for any
// non-blocking descriptor (the door's link uses them too).
//
// open() prefers a description of its own (the terminal's device opened
// again), so that the shell's standard output keeps its flags; where there
// is none it makes standard output non-blocking and release() (also
// async-signal-safe) puts its flags back.
#pragma once

#include <cstddef>
#include <string>

namespace terminal::writer {

inline constexpr int kPutBackWaitMs = 300;

void open(int fd);
bool ready();
std::string& frame();
void drop();
void put_back(const char* bytes, std::size_t count);
void release();
void close();

// One write to the non-blocking `fd`, again after EINTR: the bytes taken
// (> 0), 0 when it takes none now, -1 when it is gone. A socket is written
// with MSG_NOSIGNAL: a caller that hung up raises no SIGPIPE.
// Async-signal-safe.
long write_once(int fd, const char* bytes, std::size_t count);

// Writes all `count` bytes, waiting at most `ms` for `fd` to take them;
// false when they did not all go. Async-signal-safe.
bool write_within(int fd, const char* bytes, std::size_t count, int ms);

// The monotonic clock in milliseconds. Async-signal-safe.
long long now_ms();

}  // namespace terminal::writer
