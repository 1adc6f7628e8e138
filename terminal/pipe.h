// terminal/pipe.h - the bytes of a terminal session, whatever carries them.
//
// A session (session.h) sends and reads through a Pipe: the terminal
// device's is its tty (tty.h), the door's its link to the caller
// (door/link.h: standard I/O, or a socket with or without telnet). Nothing
// in a pipe blocks for long:
//
//   send      appends bytes to the pipe's queue of unsent ones (Unsent)
//   ready     sends what the pipe takes of them now; true once none is left
//             (and, where the pipe can see it, the queue beyond it is
//             short). While it is false a session skips frames rather than
//             queue them, so that the picture stays current.
//   drop      forgets what has not gone out; the next frame starts with ESC,
//             which ends any sequence the terminal was left inside (a pipe
//             keeps what its own protocol must finish)
//   put_back  sends a few bytes, waiting a bounded time for the terminal to
//             take them; async-signal-safe, so a signal handler may call it
//   read      takes one byte of input: a data byte, a byte the pipe used
//             itself (telnet's), nothing waiting now, or the terminal gone
//             (end of input, EIO, a socket closed, a write that failed)
//   waiting   whether input waits, within `ms` milliseconds (0: now)
//   take_enter_rest
//             after an Enter's CR, takes the LF or NUL that a telnet
//             client sends with it (CR LF, CR NUL), where it waits already
//             and no protocol of the pipe's has taken it; nullptr: the
//             terminal sends CR alone
//
// Underneath every pipe are the writes below, to a non-blocking descriptor
// (pipe.cpp), and the reads (pipe_input.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace terminal {

enum class PipeRead { none, data, used, gone };

struct Pipe {
    void (*send)(std::string_view bytes);
    bool (*ready)();
    void (*drop)();
    void (*put_back)(const char* bytes, std::size_t count);
    PipeRead (*read)(std::uint8_t& byte);
    bool (*waiting)(int ms);
    void (*take_enter_rest)();
};

// How long a pipe's put_back waits at most for the terminal to take its bytes.
inline constexpr int kPutBackWaitMs = 300;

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

// Whether `fd` has input, or has hung up, within `ms` milliseconds (0: now).
bool input_within(int fd, int ms);

// Reads one byte from `fd`, again after EINTR: data, none when nothing
// waits on a non-blocking `fd`, gone at its end or on an error (EIO).
PipeRead read_byte(int fd, std::uint8_t& byte);

// A pipe's queue: `bytes`, of which those from `at` on have not gone out.
struct Unsent {
    std::string bytes;
    std::size_t at = 0;

    bool empty() const { return at == bytes.size(); }
    void clear() {
        bytes.clear();
        at = 0;
    }

    enum class Sent { all, full, gone };

    // Writes the rest to `fd` while it takes it: at most room() bytes at a
    // write, and where room() is 0, or `fd` takes nothing, more() says
    // whether to try again (it may wait a little); wrote() after each write.
    // The queue is emptied once all has gone, or when `fd` is gone.
    template <typename Room, typename More, typename Wrote>
    Sent write(int fd, Room room, More more, Wrote wrote) {
        while (!empty()) {
            const std::size_t left = bytes.size() - at, most = room();
            const std::size_t count = most < left ? most : left;
            const long w = count == 0 ? 0 : write_once(fd, bytes.data() + at, count);
            if (w < 0) {
                clear();
                return Sent::gone;
            }
            if (w == 0) {
                if (count > 0 || !more()) return Sent::full;
                continue;
            }
            at += static_cast<std::size_t>(w);
            wrote();
        }
        clear();
        return Sent::all;
    }
};

}  // namespace terminal
