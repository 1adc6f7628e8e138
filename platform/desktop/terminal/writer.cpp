#include "platform/desktop/terminal/writer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace terminal::writer {
namespace {

int g_fd = -1;             // where the bytes go, non-blocking
bool g_own_fd = false;     // g_fd is a description of our own
int g_shared_flags = -1;   // the shared description's flags, when we changed them
std::string g_pending;     // bytes of the last frame not taken yet
std::size_t g_pending_at = 0;

}  // namespace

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

bool ready() {
    while (g_pending_at < g_pending.size()) {
        const long w = write_once(g_fd, g_pending.data() + g_pending_at, g_pending.size() - g_pending_at);
        if (w == 0) return false;
        if (w < 0) break;  // the terminal is gone: nothing more can reach it
        g_pending_at += static_cast<std::size_t>(w);
    }
    drop();
    return true;
}

std::string& frame() { return g_pending; }

void drop() {
    g_pending.clear();
    g_pending_at = 0;
}

void put_back(const char* bytes, std::size_t count) {
    if (g_fd >= 0) write_within(g_fd, bytes, count, kPutBackWaitMs);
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
    drop();
}

long write_once(int fd, const char* bytes, std::size_t count) {
    for (bool socket = true;;) {
        const ssize_t w = socket ? ::send(fd, bytes, count, MSG_NOSIGNAL | MSG_DONTWAIT) : ::write(fd, bytes, count);
        if (w >= 0) return w > 0 || count == 0 ? static_cast<long>(w) : -1;
        if (errno == EINTR) continue;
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

}  // namespace terminal::writer
