#include "platform/desktop/terminal/tty.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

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
    return g_waiting > 0 || (g_waiting = bytes_waiting()) > 0 || input_within(STDIN_FILENO, ms);
}

// Only a byte that waits: standard input is left blocking, as the shell has it.
PipeRead read(std::uint8_t& byte) {
    if (!waiting(0)) return PipeRead::none;
    const PipeRead read = read_byte(STDIN_FILENO, byte);  // gone: end of input or EIO
    if (read == PipeRead::none) g_waiting = 0;
    if (read == PipeRead::data && g_waiting > 0) --g_waiting;
    return read;
}

}  // namespace

const Pipe pipe{send, ready, drop, put_back, read, waiting, nullptr};  // a local terminal's Enter is CR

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
