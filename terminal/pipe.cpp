/*
 * Tries one write without waiting, and builds on it a bounded write that alternates such tries
 * with polls until a monotonic deadline.
 */
#include "terminal/pipe.h"

#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace terminal {

long write_once(int fd, const char* bytes, std::size_t count) {
    for (bool socket = true;;) {
        const ssize_t w = socket ? ::send(fd, bytes, count, MSG_NOSIGNAL | MSG_DONTWAIT) : ::write(fd, bytes, count);
        if (w >= 0) return w > 0 || count == 0 ? static_cast<long>(w) : -1;
        if (errno == EINTR) continue;
        // A tty or pipe falls back to write(), which has no MSG_DONTWAIT, so only the descriptor's
        // own non-blocking mode keeps it from waiting.
        if (errno == ENOTSOCK && socket) {
            socket = false;
            continue;
        }
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

bool write_within(int fd, const char* bytes, std::size_t count, int ms) {
    const long long deadline = now_ms() + ms;
    while (count > 0) {
        const long w = write_once(fd, bytes, count);
        if (w < 0) return false;
        if (w > 0) {
            bytes += w;
            count -= static_cast<std::size_t>(w);
            continue;
        }
        const long long left = deadline - now_ms();
        if (left <= 0) return false;  // it takes nothing in: give up
        // The result of poll is not needed: after a timeout, signal or hang-up the next write_once
        // tells which it was, and the fixed deadline still ends the loop.
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(left));
    }
    return true;
}

long long now_ms() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

}  // namespace terminal
