// The terminal device of bbs-intro: each frame drawn with half blocks into
// the alternate screen, the keyboard read in raw mode.
//
// Everything goes out through the writer (writer.h), which never blocks: a
// frame the terminal cannot take in at once stays with it, and until its rest
// has gone out later frames are skipped, not queued, so the picture stays
// current over a slow link. The terminal is put back by close() and by a
// handler of every signal that ends the process (with a bounded wait, so a
// terminal that stopped reading cannot hold it); that handler then lets the
// signal end it as usual, so the shell sees 128 + the signal's number. A
// terminal that goes away (end of input, EIO) ends it as SIGHUP does.
//
// Job control: SIGTSTP gives the terminal back before the process stops;
// SIGCONT (after SIGTSTP or SIGSTOP) takes it again and redraws everything,
// since the shell may have reset its modes and written over the picture.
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
#include "platform/desktop/terminal/writer.h"

namespace terminal {
namespace {

constexpr int kMinCols = 40;
constexpr int kMinRows = 12;
constexpr int kKeyWaitMs = 50;  // the rest of an escape sequence arrives at once

// Alternate screen, cursor hidden, no autowrap; and back.
constexpr char kEnter[] = "\x1b[?1049h\x1b[?25l\x1b[?7l";
constexpr char kLeave[] = "\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

termios g_saved;                         // the terminal's settings before open()
termios g_raw;                           // ours while the intro runs
volatile std::sig_atomic_t g_active;     // set while the terminal is ours
volatile std::sig_atomic_t g_resized;    // set by SIGWINCH
volatile std::sig_atomic_t g_continued;  // set by SIGCONT

Colours g_colours = Colours::palette_256;
bool g_laid_out = false;
Layout g_layout;
std::vector<std::uint32_t> g_pixels;
std::vector<Cell> g_next;
std::vector<Cell> g_shown;

// Every signal whose default action ends the process (the real-time ones
// are added at run time).
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                                  SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                                  SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,  SIGPWR,
                                  SIGSYS};

// Async-signal-safe: tcsetattr and the writer's put_back only. The settings
// come first: they never wait for the terminal.
void restore() {
    if (!g_active) return;
    g_active = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);  // TCSANOW: typed-ahead keys stay
    writer::put_back(kLeave, sizeof kLeave - 1);
    writer::release();
}

void take_over() {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_raw);
    writer::put_back(kEnter, sizeof kEnter - 1);
    g_active = 1;
}

void on_ending_signal(int sig) {
    const int saved_errno = errno;
    restore();
    // SA_RESETHAND made the action the default one again; the signal, blocked
    // while this runs, ends the process once the handler returns.
    ::raise(sig);
    errno = saved_errno;
}

// The terminal has gone away: it ends the intro as the SIGHUP that comes
// with a hang-up does, whichever of them arrives first.
[[noreturn]] void hang_up() {
    restore();
    writer::close();
    ::signal(SIGHUP, SIG_DFL);
    sigset_t hup;
    sigemptyset(&hup);
    sigaddset(&hup, SIGHUP);
    ::sigprocmask(SIG_UNBLOCK, &hup, nullptr);
    ::raise(SIGHUP);
    std::_Exit(128 + SIGHUP);
}

void on_resize(int) { g_resized = 1; }

void on_stop(int) {
    const int saved_errno = errno;
    restore();
    // Stop as SIGTSTP would have; the handler goes on from here on SIGCONT.
    ::signal(SIGTSTP, SIG_DFL);
    sigset_t tstp;
    sigemptyset(&tstp);
    sigaddset(&tstp, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
    ::raise(SIGTSTP);
    ::sigprocmask(SIG_BLOCK, &tstp, nullptr);
    ::signal(SIGTSTP, on_stop);
    // Continued. The terminal is ours again before the rest of an interrupted
    // frame goes out; SIGCONT's flag has the picture redrawn.
    take_over();
    errno = saved_errno;
}

void on_continue(int) { g_continued = 1; }

void install_handlers() {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_ending_signal;
    sa.sa_flags = SA_RESETHAND;
    for (int sig : kEndingSignals) ::sigaction(sig, &sa, nullptr);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) ::sigaction(sig, &sa, nullptr);
    sa.sa_flags = SA_RESTART;
    sa.sa_handler = on_resize;
    ::sigaction(SIGWINCH, &sa, nullptr);
    sa.sa_handler = on_continue;
    ::sigaction(SIGCONT, &sa, nullptr);
    sa.sa_handler = on_stop;
    ::sigaction(SIGTSTP, &sa, nullptr);
}

bool terminal_size(int& cols, int& rows) {
    winsize ws{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return false;
    cols = ws.ws_col;
    rows = ws.ws_row;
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
    writer::drop();
    writer::frame() = g_colours == Colours::true_colour ? "\x1b[0;48;2;0;0;0m\x1b[2J" : "\x1b[0;48;5;16m\x1b[2J";
    g_laid_out = true;
}

Colours colours_announced() {
    const char* c = std::getenv("COLORTERM");
    if (c != nullptr && (std::strcmp(c, "truecolor") == 0 || std::strcmp(c, "24bit") == 0)) {
        return Colours::true_colour;
    }
    return Colours::palette_256;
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
    const char* term = std::getenv("TERM");
    if (term != nullptr && std::strcmp(term, "dumb") == 0) {
        error = "the terminal is a dumb one (TERM=dumb): it cannot show colours or move the cursor; "
                "run bbs-intro in a terminal that can, such as xterm";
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
    writer::open(STDOUT_FILENO);
    install_handlers();

    // Raw mode: every key reaches us as it is typed, Ctrl+C included, with no
    // echo and no signal.
    g_raw = g_saved;
    g_raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    g_raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    g_raw.c_cc[VMIN] = 1;
    g_raw.c_cc[VTIME] = 0;
    g_continued = 0;
    take_over();

    g_laid_out = false;
    return true;
}

void show(const std::uint8_t* screen, const std::uint32_t* colours) {
    if (g_continued) {  // back from a stop: the terminal is ours again
        g_continued = 0;
        take_over();
        g_laid_out = false;
    }
    if (!g_active) return;
    if (g_resized || !g_laid_out) {
        g_resized = 0;
        lay_out();
    } else if (!writer::ready()) {
        return;  // still taking in an earlier frame: this one is skipped
    }
    reduce_picture(screen, colours, g_layout.width, 2 * g_layout.height, g_pixels.data());
    make_cells(g_pixels.data(), g_layout, g_colours, g_next.data());
    compose_changes(g_layout, g_colours, g_next.data(), g_shown.data(), writer::frame());
    writer::ready();
}

bool key_waiting() {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return false;
    // Input that is left comes first; after it, reading finds the hang-up.
    if ((p.revents & POLLIN) != 0) return true;
    if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) hang_up();
    return false;
}

void read_key() {
    KeyReader key;
    bool first = true;
    for (;;) {
        std::uint8_t byte = 0;
        ssize_t r;
        while ((r = ::read(STDIN_FILENO, &byte, 1)) < 0 && errno == EINTR) {
        }
        if (r != 1) {
            if (first) hang_up();  // end of input or EIO: the terminal is gone
            return;
        }
        first = false;
        const KeyReader::Next next = key.feed(byte);
        if (next == KeyReader::Next::whole) return;
        // What may follow ESC must be there already: ESC and a key typed
        // after it are two keystrokes. The rest of a sequence comes at once.
        pollfd p{STDIN_FILENO, POLLIN, 0};
        int ready;
        while ((ready = ::poll(&p, 1, next == KeyReader::Next::soon ? 0 : kKeyWaitMs)) < 0 && errno == EINTR) {
        }
        if (ready <= 0 || (p.revents & POLLIN) == 0) return;  // nothing more came: the keystroke is whole
    }
}

void close() {
    restore();
    writer::close();
}

}  // namespace terminal
