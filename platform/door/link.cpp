#include "platform/door/link.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <iterator>

namespace door::link {
namespace {

int g_in = -1, g_out = -1;
bool g_socket = false;
bool g_unix = false;    // a UNIX socket (a board's relay, a socket pair)
bool g_telnet = false;  // a socket that speaks telnet
bool g_gone = false;    // a write failed: nothing reaches the caller any more
int g_out_flags = -1;  // standard output's flags, when we made it non-blocking
// The socket's own TCP options, as they were before the door changed them.
struct SavedOption {
    int option;
    int value;
    volatile std::sig_atomic_t changed;
};
SavedOption g_saved[] = {{TCP_NODELAY, 0, 0}, {TCP_NOTSENT_LOWAT, 0, 0}};
terminal::Unsent g_unsent;
std::string& g_pending = g_unsent.bytes;
std::size_t& g_pending_at = g_unsent.at;
std::size_t g_replies = 0;  // bytes of telnet answers put in g_pending since it was last empty
telnet::Decoder g_decoder;
telnet::Size g_size;  // as NAWS last said it

// On a socket, g_pending is whole telnet units (a data byte, a doubled 0xFF,
// a command) after the rest of one that drop() kept. g_unit_from is the
// start of a whole unit, at or before g_pending_at unless that is in the rest;
// g_cut holds the rest of the unit the last write stopped inside, for
// put_back to send first.
std::size_t g_unit_from = 0;
char g_cut[2];
volatile std::sig_atomic_t g_cut_length = 0;

// The socket's input as peeked (MSG_PEEK): [0, g_input_used) has been fed
// to the decoder and is still on the socket until take_used().
std::array<std::uint8_t, 4096> g_input;
std::size_t g_input_used = 0, g_input_have = 0;

// Bytes the kernel holds for the caller: with `sent`, those not yet taken
// by the other end (on TCP not acknowledged, on a UNIX socket not read),
// else those still to be sent (on TCP not sent yet; a UNIX socket has only
// the one count). On a terminal, those the board has not read, for both. -1
// when it does not say (a pipe).
long queued(bool sent) {
    int n = 0;
    const unsigned long request = !g_socket ? TIOCOUTQ : g_unix || sent ? SIOCOUTQ : SIOCOUTQNSD;
    if (::ioctl(g_out, request, &n) != 0) return -1;
    return n;
}

// How many more bytes the link may take now.
std::size_t room() {
    const long q = queued(false);
    if (q < 0) return g_pending.size() - g_pending_at;
    const long limit = static_cast<long>(g_socket && !g_unix ? kMaxUnsent : kMaxUnread);
    return q >= limit ? 0 : static_cast<std::size_t>(limit - q);
}

// Whether the other end has taken what was sent, but for a little: on a
// socket, all but kMaxUnsent bytes (a UNIX socket counts the buffers its
// reader has not read, which are larger than that); on a terminal, room for
// more.
bool taken() {
    if (!g_socket) return queued(false) < 0 || room() > 0;
    const long q = queued(true);
    return q < 0 || q <= static_cast<long>(kMaxUnsent);
}

// The length of the telnet unit at `at` in g_pending.
std::size_t unit_length(std::size_t at) {
    if (static_cast<std::uint8_t>(g_pending[at]) != telnet::kIAC || at + 1 >= g_pending.size()) return 1;
    const auto verb = static_cast<std::uint8_t>(g_pending[at + 1]);
    return verb >= telnet::kWILL && verb <= telnet::kDONT ? 3 : 2;
}

bool is_command(std::size_t at) {
    return static_cast<std::uint8_t>(g_pending[at]) == telnet::kIAC && at + 1 < g_pending.size() &&
           static_cast<std::uint8_t>(g_pending[at + 1]) != telnet::kIAC;
}

// Where the unit that g_pending_at falls in ends: g_pending_at itself when
// it falls between two.
std::size_t unit_end() {
    if (g_pending_at < g_unit_from) return g_unit_from;  // in the rest that drop() kept
    while (g_unit_from < g_pending_at) {
        const std::size_t end = g_unit_from + unit_length(g_unit_from);
        if (end > g_pending_at) return std::min(end, g_pending.size());
        g_unit_from = end;
    }
    return g_pending_at;
}

void note_cut() {
    if (!g_telnet) return;
    const std::size_t end = unit_end();
    g_cut_length = 0;
    std::copy(g_pending.begin() + static_cast<long>(g_pending_at), g_pending.begin() + static_cast<long>(end), g_cut);
    g_cut_length = static_cast<std::sig_atomic_t>(end - g_pending_at);
}

void empty_queue() {
    g_unsent.clear();
    g_unit_from = g_replies = 0;
    g_cut_length = 0;
}

// Takes off the socket the bytes the decoder has had.
void take_used() {
    while (g_input_used > 0) {
        const ssize_t r = ::recv(g_in, g_input.data(), g_input_used, MSG_DONTWAIT);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        g_input_used -= static_cast<std::size_t>(r);
    }
    g_input_used = g_input_have = 0;
}

void reset(int in, int out, bool socket, bool telnet) {
    close();
    g_in = in;
    g_out = out;
    g_socket = socket;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    g_unix = socket && ::getsockname(in, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
             address.ss_family == AF_UNIX;
    g_telnet = telnet;
    g_gone = false;
    g_decoder = telnet::Decoder();
    g_size = {};
}

// On a socket whose queue is full: waits up to kSendWaitMs for it to fall
// under kMaxUnsent (TCP_NOTSENT_LOWAT makes that POLLOUT), within `until`.
bool drained(long long until) {
    if (!g_socket) return false;
    const long long left = until - terminal::now_ms();
    if (left <= 0) return false;
    pollfd p{g_out, POLLOUT, 0};
    return ::poll(&p, 1, static_cast<int>(std::min<long long>(left, kSendWaitMs))) > 0 && room() > 0;
}

void drop() {
    // The rest of a unit that went out in part, else the next byte would
    // end it; and the answers owed to the caller, which are no frame's.
    std::string kept;
    std::size_t rest = 0;
    if (g_telnet) {
        const std::size_t end = unit_end();
        rest = end - g_pending_at;
        kept.assign(g_pending, g_pending_at, rest);
        for (std::size_t at = end; at < g_pending.size(); at += unit_length(at)) {
            if (is_command(at)) kept.append(g_pending, at, unit_length(at));
        }
    }
    empty_queue();
    g_pending.swap(kept);
    g_unit_from = rest;
    g_replies = g_pending.size() - rest;
}

void send(std::string_view bytes) {
    if (g_unsent.empty()) drop();
    if (g_telnet) {
        telnet::encode(bytes, g_pending);
    } else {
        g_pending.append(bytes);
    }
}

bool ready() {
    if (g_out < 0) return false;
    const long long until = terminal::now_ms() + kMaxSendMs;
    const terminal::Unsent::Sent sent = g_unsent.write(
        g_out, room, [until] { return drained(until); }, note_cut);
    if (sent == terminal::Unsent::Sent::full) return false;
    empty_queue();
    if (sent == terminal::Unsent::Sent::gone) {
        g_gone = true;  // the caller is gone: read() says so
        return true;
    }
    return taken();
}

void put_back(const char* bytes, std::size_t count) {
    if (g_out < 0) return;
    if (const std::sig_atomic_t cut = g_cut_length; cut > 0) {
        g_cut_length = 0;
        terminal::write_within(g_out, g_cut, static_cast<std::size_t>(cut), terminal::kPutBackWaitMs);
        g_pending_at += static_cast<std::size_t>(cut);
    }
    terminal::write_within(g_out, bytes, count, terminal::kPutBackWaitMs);
}

bool waiting(int ms) {
    if (g_gone) return true;  // read() says so at once
    if (g_in < 0) return false;
    if (g_socket && g_input_used < g_input_have) return true;  // peeked, not fed yet
    return terminal::input_within(g_in, ms);
}

terminal::PipeRead read(std::uint8_t& byte) {
    using terminal::PipeRead;
    if (g_gone) return PipeRead::gone;
    if (!g_socket) return waiting(0) ? terminal::read_byte(g_in, byte) : PipeRead::none;
    if (g_input_used == g_input_have) {
        take_used();
        ssize_t r;
        while ((r = ::recv(g_in, g_input.data(), g_input.size(), MSG_DONTWAIT | MSG_PEEK)) < 0 && errno == EINTR) {
        }
        if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return PipeRead::none;
        if (r <= 0) return PipeRead::gone;  // closed or reset
        g_input_have = static_cast<std::size_t>(r);
    }
    if (!g_telnet) {  // plain bytes, each one data
        byte = g_input[g_input_used++];
        return PipeRead::data;
    }
    const telnet::Decoder::Fed fed = g_decoder.feed(g_input[g_input_used++]);
    std::string& replies = g_decoder.replies();
    if (!replies.empty()) {
        // Commands go as they are, after what is queued, while the caller
        // takes them in.
        if (g_replies + replies.size() <= kMaxReplies) {
            g_pending.append(replies);
            g_replies += replies.size();
        }
        replies.clear();
    }
    if (fed == telnet::Decoder::Fed::data) {
        byte = g_decoder.data();
        return PipeRead::data;
    }
    if (fed == telnet::Decoder::Fed::size) {
        const telnet::Size size = g_decoder.size();
        if (size.columns > 0) g_size.columns = size.columns;
        if (size.rows > 0) g_size.rows = size.rows;
    }
    return PipeRead::used;
}

// The LF or NUL of an Enter sent as CR LF or CR NUL. On a telnet socket the
// decoder has taken it already; on a socket of plain bytes it is looked at
// before it is taken. A PTY cannot be looked into: the byte that waits
// right behind the CR is read, and one that is neither came in the same
// write as the Enter and goes with it.
void take_enter_rest() {
    if (g_gone || g_in < 0 || g_telnet) return;
    if (g_socket) {
        if (g_input_used == g_input_have) {
            take_used();
            ssize_t r;
            while ((r = ::recv(g_in, g_input.data(), 1, MSG_DONTWAIT | MSG_PEEK)) < 0 && errno == EINTR) {
            }
            g_input_have = r > 0 ? 1 : 0;
        }
        if (g_input_used < g_input_have && (g_input[g_input_used] == '\n' || g_input[g_input_used] == 0)) {
            ++g_input_used;
        }
        return;
    }
    std::uint8_t byte = 0;
    if (terminal::input_within(g_in, 0)) terminal::read_byte(g_in, byte);
}

}  // namespace

const terminal::Pipe pipe{send, ready, drop, put_back, read, waiting, take_enter_rest};

bool is_socket() { return g_socket; }

telnet::Size size() { return g_size; }

void open_stdio() {
    reset(STDIN_FILENO, STDOUT_FILENO, false, false);
    const int flags = ::fcntl(g_out, F_GETFL);
    if (flags < 0) {
        g_gone = true;  // standard output is closed: no caller can be reached
    } else if ((flags & O_NONBLOCK) == 0 && ::fcntl(g_out, F_SETFL, flags | O_NONBLOCK) == 0) {
        g_out_flags = flags;
    }
}

void open_socket(int socket, bool telnet) {
    reset(socket, socket, true, telnet);
    // Each piece at once: the door's frames are paced by what the kernel
    // still holds, which Nagle's algorithm would hold back for an ACK. The
    // board gets its socket back as it was.
    const int values[] = {1, static_cast<int>(kMaxUnsent)};
    for (std::size_t i = 0; i < std::size(g_saved); ++i) {
        SavedOption& o = g_saved[i];
        socklen_t length = sizeof o.value;
        o.changed = ::getsockopt(socket, IPPROTO_TCP, o.option, &o.value, &length) == 0 &&
                    ::setsockopt(socket, IPPROTO_TCP, o.option, &values[i], sizeof values[i]) == 0;
    }
    if (telnet) pipe.put_back(telnet::kStart, sizeof telnet::kStart - 1);
}


void release() {
    if (g_out_flags >= 0) {
        ::fcntl(g_out, F_SETFL, g_out_flags);
        g_out_flags = -1;
    }
    for (SavedOption& o : g_saved) {
        if (o.changed) ::setsockopt(g_out, IPPROTO_TCP, o.option, &o.value, sizeof o.value);
        o.changed = 0;
    }
}

void close() {
    release();
    if (g_socket && g_in >= 0) {
        if (g_decoder.after_carriage_return()) {
            if (g_input_used == g_input_have) {
                take_used();
                const ssize_t r = ::recv(g_in, g_input.data(), 1, MSG_DONTWAIT | MSG_PEEK);
                g_input_have = r > 0 ? 1 : 0;
            }
            if (g_input_used < g_input_have && (g_input[g_input_used] == '\n' || g_input[g_input_used] == 0)) {
                ++g_input_used;
            }
        }
        take_used();
    }
    g_input_used = g_input_have = 0;
    empty_queue();
    g_in = g_out = -1;
    g_socket = g_unix = g_telnet = false;
}

}  // namespace door::link
