#include "platform/desktop/terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>

namespace terminal::tty {
namespace {

int g_fd = -1;             // where the bytes go, non-blocking
bool g_own_fd = false;     // g_fd is a description of our own
int g_shared_flags = -1;   // the shared description's flags, when we changed them
Unsent g_unsent;
int g_waiting = 0;         // input bytes known to wait, so that a read takes one without blocking

void send(std::string_view bytes) {
    if (g_unsent.empty()) g_unsent.clear();
    g_unsent.bytes.append(bytes);
}

bool ready() {
    // What the terminal takes, all of it at a write; once it is gone,
    // nothing more can reach it and nothing is left to wait for.
    return g_unsent.write(
               g_fd, [] { return std::numeric_limits<std::size_t>::max(); }, [] { return false; }, [] {}) !=
           Unsent::Sent::full;
}

void drop() { g_unsent.clear(); }

void put_back(const char* bytes, std::size_t count) {
    if (g_fd >= 0) write_within(g_fd, bytes, count, kPutBackWaitMs);
}

int bytes_waiting() {
    int n = 0;
    return ::ioctl(STDIN_FILENO, FIONREAD, &n) == 0 && n > 0 ? n : 0;
}

bool waiting(int ms) {
    if (g_waiting > 0 || (g_waiting = bytes_waiting()) > 0) return true;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int ready;
    while ((ready = ::poll(&p, 1, ms)) < 0 && errno == EINTR) {
    }
    return ready > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

PipeRead read(std::uint8_t& byte) {
    if (!waiting(0)) return PipeRead::none;
    ssize_t r;
    while ((r = ::read(STDIN_FILENO, &byte, 1)) < 0 && errno == EINTR) {
    }
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        g_waiting = 0;
        return PipeRead::none;
    }
    if (r != 1) return PipeRead::gone;  // end of input or EIO: the terminal is gone
    if (g_waiting > 0) --g_waiting;
    return PipeRead::data;
}

}  // namespace

const Pipe pipe{send, ready, drop, put_back, read, waiting};

void open(int fd) {
    close();
    const char* name = ::ttyname(fd);
    if (name != nullptr) {
        const int own = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (own >= 0 && ::isatty(own)) {
            g_fd = own;
            g_own_fd = true;
            return;
        }
        if (own >= 0) ::close(own);
    }
    g_fd = fd;
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) == 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0) {
        g_shared_flags = flags;
    }
}

void release() {
    if (g_shared_flags >= 0) {
        ::fcntl(g_fd, F_SETFL, g_shared_flags);
        g_shared_flags = -1;
    }
}

void close() {
    release();
    if (g_own_fd) ::close(g_fd);
    g_fd = -1;
    g_own_fd = false;
    g_waiting = 0;
    drop();
}

}  // namespace terminal::tty
