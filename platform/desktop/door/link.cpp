#include "platform/desktop/door/link.h"

#include <fcntl.h>
#include <poll.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/desktop/terminal/writer.h"

namespace door::link {
namespace {

int g_in = -1, g_out = -1;
bool g_socket = false;
bool g_telnet = false;  // a socket that speaks telnet
int g_out_flags = -1;  // standard output's flags, when we made it non-blocking
std::string g_pending;
std::size_t g_pending_at = 0;
telnet::Decoder g_decoder;

// Bytes the kernel holds for the caller that have not gone out: on a
// socket those not sent yet (sent ones are on their way), on a terminal those
// the board has not read. -1 when it does not say (a pipe).
long queued() {
    int n = 0;
    if (::ioctl(g_out, g_socket ? SIOCOUTQNSD : TIOCOUTQ, &n) != 0) return -1;
    return n;
}

// How many more bytes the link may take now.
std::size_t room() {
    const long q = queued();
    if (q < 0) return g_pending.size() - g_pending_at;
    const long limit = static_cast<long>(g_socket ? kMaxUnsent : kMaxUnread);
    return q >= limit ? 0 : static_cast<std::size_t>(limit - q);
}

void reset(int in, int out, bool socket, bool telnet) {
    close();
    g_in = in;
    g_out = out;
    g_socket = socket;
    g_telnet = telnet;
    g_decoder = telnet::Decoder();
}

}  // namespace

void open_stdio() {
    reset(STDIN_FILENO, STDOUT_FILENO, false, false);
    const int flags = ::fcntl(g_out, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK) == 0 && ::fcntl(g_out, F_SETFL, flags | O_NONBLOCK) == 0) {
        g_out_flags = flags;
    }
}

void open_socket(int socket, bool telnet) {
    reset(socket, socket, true, telnet);
    if (telnet) put_back(telnet::kStart, sizeof telnet::kStart - 1);
}

bool is_socket() { return g_socket; }

void send(std::string_view bytes) {
    if (g_pending_at == g_pending.size()) drop();
    if (g_telnet) {
        telnet::encode(bytes, g_pending);
    } else {
        g_pending.append(bytes);
    }
}

bool ready() {
    if (g_out < 0) return false;
    while (g_pending_at < g_pending.size()) {
        const std::size_t count = std::min(g_pending.size() - g_pending_at, room());
        if (count == 0) return false;
        const long w = terminal::writer::write_once(g_out, g_pending.data() + g_pending_at, count);
        if (w == 0) return false;
        if (w < 0) {
            g_pending.clear();  // the caller is gone: read() says so
            g_pending_at = 0;
            return true;
        }
        g_pending_at += static_cast<std::size_t>(w);
    }
    g_pending.clear();
    g_pending_at = 0;
    return queued() < 0 || room() > 0;
}

void drop() {
    // An IAC sent without its pair would make the next byte a command.
    std::size_t keep = 0;
    if (g_telnet && g_pending_at > 0 && g_pending_at < g_pending.size()) {
        std::size_t run = 0;
        while (run < g_pending_at && static_cast<std::uint8_t>(g_pending[g_pending_at - 1 - run]) == telnet::kIAC) {
            ++run;
        }
        keep = run % 2;
    }
    g_pending.erase(0, g_pending_at);
    g_pending.resize(keep);
    g_pending_at = 0;
}

void put_back(const char* bytes, std::size_t count) {
    if (g_out >= 0) terminal::writer::write_within(g_out, bytes, count, kPutBackWaitMs);
}

bool input_within(int ms) {
    if (g_in < 0) return false;
    pollfd p{g_in, POLLIN, 0};
    int ready;
    while ((ready = ::poll(&p, 1, ms)) < 0 && errno == EINTR) {
    }
    return ready > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

Input read(std::uint8_t& byte, telnet::Size& size) {
    for (;;) {
        if (!input_within(0)) return Input::none;
        std::uint8_t b = 0;
        ssize_t r;
        if (g_socket) {
            while ((r = ::recv(g_in, &b, 1, MSG_DONTWAIT)) < 0 && errno == EINTR) {
            }
        } else {
            while ((r = ::read(g_in, &b, 1)) < 0 && errno == EINTR) {
            }
        }
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Input::none;
        if (r != 1) return Input::gone;  // end of input, EIO, a reset
        if (!g_telnet) {
            byte = b;
            return Input::data;
        }
        const telnet::Decoder::Fed fed = g_decoder.feed(b);
        std::string& replies = g_decoder.replies();
        if (!replies.empty()) {
            g_pending.append(replies);  // commands go as they are, after what is queued
            replies.clear();
        }
        if (fed == telnet::Decoder::Fed::data) {
            byte = g_decoder.data();
            return Input::data;
        }
        if (fed == telnet::Decoder::Fed::size) {
            size = g_decoder.size();
            return Input::size;
        }
    }
}

void release() {
    if (g_out_flags >= 0) {
        ::fcntl(g_out, F_SETFL, g_out_flags);
        g_out_flags = -1;
    }
}

void close() {
    release();
    g_pending.clear();
    g_pending_at = 0;
    g_in = g_out = -1;
    g_socket = g_telnet = false;
}

}  // namespace door::link
