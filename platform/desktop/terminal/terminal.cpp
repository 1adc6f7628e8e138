// The terminal device of bbs-intro: each frame drawn with half blocks into
// the alternate screen, the keyboard read in raw mode.
//
// Frames go out through a second, non-blocking description of the terminal,
// so that a frame the terminal cannot take in at once stays with us: until
// its rest has gone out, later frames are skipped, not queued, and the picture
// stays current over a slow link. (Standard output itself stays blocking: the
// shell shares it.) The terminal is put back by close() and by a handler of
// every signal that ends the process; that handler then lets the signal end it
// as usual, so the shell sees 128 + the signal's number.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/desktop/devices.h"
#include "platform/desktop/terminal/keys.h"
#include "platform/desktop/terminal/output.h"
#include "platform/desktop/terminal/picture.h"

namespace terminal {
namespace {

constexpr int kMinCols = 40;
constexpr int kMinRows = 12;
constexpr int kKeyWaitMs = 50;  // the rest of an escape sequence arrives at once

// Alternate screen, cursor hidden, no autowrap; and back.
constexpr char kEnter[] = "\x1b[?1049h\x1b[?25l\x1b[?7l";
constexpr char kLeave[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

termios g_saved;                       // the terminal's settings before open()
volatile std::sig_atomic_t g_active;   // set while the terminal is ours
volatile std::sig_atomic_t g_resized;  // set by SIGWINCH

int g_frames_fd = -1;  // where frames are written (non-blocking if it could be)
Colours g_colours = Colours::palette_256;
bool g_laid_out = false;
Layout g_layout;
std::vector<std::uint32_t> g_pixels;
std::vector<Cell> g_next;
std::vector<Cell> g_shown;
std::string g_pending;  // bytes of the last frame the terminal has not taken yet
std::size_t g_pending_at = 0;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGILL, SIGTRAP,
                                  SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS};

// Async-signal-safe: write and tcsetattr only.
void write_all(int fd, const char* s, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, s, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        s += w;
        n -= static_cast<std::size_t>(w);
    }
}

void restore() {
    if (!g_active) return;
    g_active = 0;
    write_all(STDOUT_FILENO, kLeave, sizeof kLeave - 1);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);  // TCSANOW: typed-ahead keys stay
}

void on_ending_signal(int sig) {
    const int saved_errno = errno;
    restore();
    // SA_RESETHAND made the action the default one again; the signal, blocked
    // while this runs, ends the process once the handler returns.
    ::raise(sig);
    errno = saved_errno;
}

void on_resize(int) { g_resized = 1; }

void install_handlers() {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_ending_signal;
    sa.sa_flags = SA_RESETHAND;
    for (int sig : kEndingSignals) ::sigaction(sig, &sa, nullptr);
    sa.sa_handler = on_resize;
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGWINCH, &sa, nullptr);
}

bool terminal_size(int& cols, int& rows) {
    winsize ws{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return false;
    cols = ws.ws_col;
    rows = ws.ws_row;
    return true;
}

// Writes what the terminal takes of the pending bytes; true once none is left.
bool flush_pending() {
    while (g_pending_at < g_pending.size()) {
        const ssize_t w =
            ::write(g_frames_fd, g_pending.data() + g_pending_at, g_pending.size() - g_pending_at);
        if (w > 0) {
            g_pending_at += static_cast<std::size_t>(w);
        } else if (w < 0 && errno == EINTR) {
            continue;
        } else if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return false;
        } else {
            break;  // the terminal is gone: nothing more can reach it
        }
    }
    g_pending.clear();
    g_pending_at = 0;
    return true;
}

// Fits the picture to the terminal's present size; the whole screen is
// cleared to black and every cell will be sent again.
void lay_out() {
    int cols = kMinCols, rows = kMinRows;
    terminal_size(cols, rows);
    if (cols < 1) cols = 1;
    if (rows < 1) rows = 1;
    g_layout = fit_picture(cols, rows);
    const auto cells = static_cast<std::size_t>(g_layout.width * g_layout.height);
    g_pixels.resize(cells * 2);
    g_next.resize(cells);
    g_shown.assign(cells, Cell{kNotShown, kNotShown});
    // Whatever of an earlier frame had not gone out is dropped; ESC ends any
    // sequence the terminal was in the middle of.
    g_pending = g_colours == Colours::true_colour ? "\x1b[0;48;2;0;0;0m\x1b[2J" : "\x1b[0;48;5;16m\x1b[2J";
    g_pending_at = 0;
    g_laid_out = true;
}

Colours colours_announced() {
    const char* c = std::getenv("COLORTERM");
    if (c != nullptr && (std::strcmp(c, "truecolor") == 0 || std::strcmp(c, "24bit") == 0)) {
        return Colours::true_colour;
    }
    return Colours::palette_256;
}

// A description of the terminal of its own, so that non-blocking writes leave
// the shell's standard output as it was.
int open_frames_fd() {
    const char* name = ::ttyname(STDOUT_FILENO);
    if (name != nullptr) {
        const int fd = ::open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 && ::isatty(fd)) return fd;
        if (fd >= 0) ::close(fd);
    }
    return STDOUT_FILENO;  // frames then wait for the terminal
}

}  // namespace

bool open(std::string& error) {
    if (!::isatty(STDOUT_FILENO)) {
        error = "standard output is not a terminal: run bbs-intro in a terminal, without redirecting its output";
        return false;
    }
    if (!::isatty(STDIN_FILENO)) {
        error = "standard input is not a terminal: bbs-intro ends on a key, so run it without redirecting its input";
        return false;
    }
    int cols = 0, rows = 0;
    if (!terminal_size(cols, rows)) {
        error = "cannot read the terminal's size: run bbs-intro in a terminal window or over ssh -t";
        return false;
    }
    if (cols < kMinCols || rows < kMinRows) {
        error = "the terminal is " + std::to_string(cols) + " x " + std::to_string(rows) +
                " cells, too small: bbs-intro needs at least 40 x 12; enlarge it and try again";
        return false;
    }
    if (::tcgetattr(STDIN_FILENO, &g_saved) != 0) {
        error = std::string("cannot read the terminal's settings (") + std::strerror(errno) +
                "): run bbs-intro in a terminal";
        return false;
    }

    g_colours = colours_announced();
    g_frames_fd = open_frames_fd();
    install_handlers();

    // Raw mode: every key reaches us as it is typed, Ctrl+C included, with no
    // echo and no signal.
    termios raw = g_saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    g_active = 1;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    write_all(STDOUT_FILENO, kEnter, sizeof kEnter - 1);

    g_laid_out = false;
    return true;
}

void show(const std::uint8_t* screen, const std::uint32_t* colours) {
    if (!g_active) return;
    if (g_resized || !g_laid_out) {
        g_resized = 0;
        lay_out();
    } else if (!flush_pending()) {
        return;  // still taking in an earlier frame: this one is skipped
    }
    reduce_picture(screen, colours, g_layout.width, 2 * g_layout.height, g_pixels.data());
    make_cells(g_pixels.data(), g_layout, g_colours, g_next.data());
    compose_changes(g_layout, g_colours, g_next.data(), g_shown.data(), g_pending);
    flush_pending();
}

bool key_waiting() {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    // A hung-up terminal counts as a key: reading it ends the run.
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

void read_key() {
    KeyReader key;
    for (;;) {
        std::uint8_t byte = 0;
        ssize_t r;
        while ((r = ::read(STDIN_FILENO, &byte, 1)) < 0 && errno == EINTR) {
        }
        if (r != 1 || key.feed(byte) == KeyReader::Next::whole) return;
        pollfd p{STDIN_FILENO, POLLIN, 0};
        int ready;
        while ((ready = ::poll(&p, 1, kKeyWaitMs)) < 0 && errno == EINTR) {
        }
        if (ready <= 0) return;  // nothing more came: the keystroke is whole
    }
}

void close() {
    restore();
    if (g_frames_fd > STDOUT_FILENO) {
        ::close(g_frames_fd);
        g_frames_fd = -1;
    }
}

}  // namespace terminal
