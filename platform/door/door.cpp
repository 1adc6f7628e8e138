// The door device of bbs-intro: the intro on the caller of a bulletin board
// that runs it as a door, over the door's standard input and output or the
// telnet socket its drop file names (drop_file.h, link.h).
//
// open() reads the drop file, asks the caller's terminal what it is
// (caller.h: a short, bounded wait, keys typed meanwhile kept) and chooses
// the picture; the rest is a terminal session (terminal/session.h) over the
// link: show() sends each frame whole when the link has taken the last one,
// and skips it otherwise, and a new size lays the picture out again. Any key,
// the end of the caller's time (the drop file's minutes left, BBSDEV.DRP's
// logoff) or the end of --loops periods ends the intro after the frame: the
// caller's screen is cleared and given back and the process ends with 0. The
// key is taken alone: what was typed after it stays unread, for the board. A
// hang-up (end of input, EIO, the socket closed, an output that takes no
// more) or SIGHUP ends it at once, quietly, as SIGHUP does; SIGTERM and
// SIGINT give the screen back first.
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <limits>
#include <cstdlib>
#include <string>
#include <utility>

#include "driver/intro.h"
#include "platform/desktop/devices.h"
#include "platform/door/caller.h"
#include "platform/door/drop_file.h"
#include "platform/door/link.h"
#include "terminal/capabilities.h"
#include "terminal/relief.h"
#include "terminal/session.h"
#include "platform/shared/frame_clock.h"
#include "platform/shared/memory_pc.h"
#include "platform/shared/plain_text.h"
#include "platform/shared/signals.h"

namespace door {
namespace {

// How long the door waits, once it has given the screen back, for the
// answers the caller's terminal still owes: a 16-colour frame drawn at
// 57600 bit/s, and more.
constexpr int kOwedAnswersMs = 2000;
constexpr std::size_t kMaxInputPerLook = 4096;  // however fast the caller sends

termios g_saved, g_raw;
volatile std::sig_atomic_t g_tty_saved;  // standard input's settings are in g_saved
volatile std::sig_atomic_t g_active;     // the caller's screen is ours

// What gives the caller's screen back, for what was drawn last: two
// buffers, the one in use named by g_leave_at, so that a signal's handler
// never reads one being made.
constexpr std::size_t kMaxLeave = 128;
char g_leave[2][kMaxLeave];
std::size_t g_leave_size[2];
volatile std::sig_atomic_t g_leave_at;

void take_requests();
// The caller's bytes may come in pieces; signals asking the door to end are
// taken at each step of a wait.
terminal::Session g_session(link::pipe, terminal::Reading{kMaxInputPerLook, false, take_requests});
Caller g_caller;                 // what the door knows of the caller besides its answers
terminal::Drawing g_drawing;     // what it draws, as last laid out
terminal::Takeover g_takeover;   // how it took the caller's screen for that
bool g_entered = false;          // the caller's screen has been taken
constexpr double kNever = std::numeric_limits<double>::infinity();
double g_deadline = kNever;       // the caller's time ends (monotonic seconds)
unsigned long g_loops = 0;

double seconds_now() {
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Async-signal-safe: tcsetattr and the link's put_back only.
void restore() {
    if (g_tty_saved) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
    g_tty_saved = 0;
    if (g_active) {
        g_active = 0;
        const int at = g_leave_at;
        link::pipe.put_back(g_leave[at], g_leave_size[at]);
    }
    link::release();
}

// The caller has gone: nothing is written, and the process ends as SIGHUP
// ends it.
[[noreturn]] void hang_up() {
    g_active = 0;
    signals::end_by(SIGHUP);
}

// A signal asked the door to end.
void take_requests() {
    const int sig = signals::requested();
    if (sig == SIGHUP) hang_up();
    if (sig != 0) signals::end_by(sig);
}

// The sizes that can change during the call: the PTY's and NAWS's.
void note_sizes() {
    g_caller.pty_cols = g_caller.pty_rows = 0;
    if (!link::is_socket()) {
        winsize ws{};
        if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 || ::ioctl(STDIN_FILENO, TIOCGWINSZ, &ws) == 0) {
            g_caller.pty_cols = ws.ws_col;
            g_caller.pty_rows = ws.ws_row;
        }
    }
    g_caller.naws = link::size();
}

// Waits up to `ms` for `done`, taking input meanwhile.
template <typename Done>
void wait_for(int ms, Done done) {
    if (!g_session.wait(ms, terminal::Session::Until::keystroke, done)) hang_up();
}

// Shows `line` to the caller, where the caller can be reached.
void tell_caller(const std::string& line) {
    const std::string text = line + "\r\n";
    link::pipe.send(text);
    const double deadline = seconds_now() + terminal::kPutBackWaitMs / 1000.0;
    while (!link::pipe.ready() && seconds_now() < deadline) link::pipe.waiting(10);
}

// The descriptor is a connected stream socket.
bool open_socket(int fd) {
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
    int type = 0;
    socklen_t length = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) return false;
    sockaddr_storage peer{};
    socklen_t peer_length = sizeof peer;
    return ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_length) == 0;
}

// Lays `drawing` out: the next frame redraws the whole screen (the
// session's layout), a change of screen goes out before it, and from now
// on the screen is given back as this drawing needs. The choice has made
// sure that the picture fits.
void lay_out(const terminal::Drawing& drawing) {
    const terminal::Takeover takeover = takeover_for(drawing, g_session.answers().sixel_scrolling);
    g_session.lay_out(*drawing.mode, drawing.area);  // what had not gone out is dropped
    if (g_entered && !(takeover == g_takeover)) {
        std::string change;
        terminal::change_screen(g_takeover, takeover, change);
        link::pipe.send(change);
    }
    g_drawing = drawing;
    g_takeover = takeover;
    g_session.set_takeover(takeover);
    g_session.set_key_charset(drawing.area.charset);

    std::string leave, clear_images;
    drawing.mode->clear(clear_images);
    terminal::leave_screen(takeover, clear_images, leave);
    const int next = 1 - g_leave_at;
    g_leave_size[next] = std::min(leave.size(), kMaxLeave);
    std::copy_n(leave.data(), g_leave_size[next], g_leave[next]);
    g_leave_at = next;
}

// Takes the caller's description anew: a late answer, a new size or the
// first position report may change what it is shown, or how its frames are
// paced.
void describe_again() {
    note_sizes();
    const terminal::Description caller = describe(g_session.answers(), g_caller);
    g_session.pace_by_answers(caller.answers_positions);
    const terminal::Drawing drawing = terminal::choose_drawing(caller);
    if (!(drawing == g_drawing) ||
        !(takeover_for(drawing, g_session.answers().sixel_scrolling) == g_takeover)) {
        lay_out(drawing);
    }
}

// The door cannot start: `error` is its one line for standard error, and a
// board that runs the door on standard I/O shows that output to the caller.
desktop::Opened refuse(std::string& error, std::string line) {
    error = std::move(line);
    if (::isatty(STDOUT_FILENO)) {
        link::open_stdio();
        tell_caller("bbs-intro: " + error);
        link::close();
    }
    return desktop::Opened::failed;
}

// Whether the board makes its callers' character set of what the door
// writes: on standard I/O where it gives the door a terminal of code page
// 437 by name (Synchronet's Intercept I/O sets TERM=pc3), and on a board's
// own relay socket, which carries no telnet.
bool board_converts(const DropFile& drop) {
    if (drop.link == Link::socket) return !drop.telnet;
    const char* term = std::getenv("TERM");
    return terminal::pc_terminal(term, terminal::read_terminfo(term, {std::getenv("TERMINFO"), std::getenv("HOME"),
                                                                      std::getenv("TERMINFO_DIRS")}));
}

desktop::Opened open(const desktop::Settings& settings, std::string& error) {
    const Request& request = settings.door;
    const ParseResult parsed = load_drop_file(request.drop_file);
    if (!parsed.ok) return refuse(error, parsed.error);
    const DropFile& drop = parsed.file;
    if (drop.link == Link::socket) {
        if (!open_socket(drop.socket)) {
            return refuse(error, plain_text::of(request.drop_file) + ": handle " + std::to_string(drop.socket) +
                                     " is not an open socket: the board must start the door with the caller's "
                                     "socket inherited");
        }
        link::open_socket(drop.socket, drop.telnet);
    } else {
        link::open_stdio();
    }

    if (drop.emulation == Emulation::ascii) {
        tell_caller("This board's intro needs ANSI graphics: back to the board.");
        link::close();
        std::exit(0);
    }
    const double now = seconds_now();
    g_deadline = kNever;
    if (drop.minutes_left >= 0) g_deadline = now + drop.minutes_left * 60.0;
    if (drop.logoff_at) {
        // Any time said counts: one at or before 1970 is long past.
        const double at = now + static_cast<double>(*drop.logoff_at - static_cast<std::int64_t>(::time(nullptr)));
        g_deadline = std::min(g_deadline, at);
    }
    if (g_deadline <= now) {
        link::close();
        std::exit(0);  // no time left: straight back to the board
    }
    g_loops = request.loops;
    g_caller = Caller{};
    g_caller.file_cols = drop.columns;
    g_caller.file_rows = drop.rows;
    g_caller.charset = settings.charset ? settings.charset : drop.charset;
    g_caller.board_converts = board_converts(drop);
    g_session.start(terminal::Takeover{});
    g_entered = false;

    // A write to a closed pipe fails (EPIPE) and is a hang-up, as on a socket.
    signals::install({.restore = restore,
                      .take_back = nullptr,
                      .note_requests = true,
                      .job_control = false,
                      .pipe_errors = true});
    // A PTY the board holds: raw, so that each key comes as it is typed and
    // the caller's terminal's answers are not echoed.
    if (!link::is_socket() && ::tcgetattr(STDIN_FILENO, &g_saved) == 0) {
        g_raw = g_saved;
        cfmakeraw(&g_raw);
        g_raw.c_oflag = g_saved.c_oflag;  // output as the board set it up
        g_tty_saved = 1;
        ::tcsetattr(STDIN_FILENO, TCSANOW, &g_raw);
    }

    // Two steps of questions; answers are taken out of the input, keys kept.
    // The position report closes the second.
    link::pipe.send(kAskAttributes);
    wait_for(terminal::kDetectMs, [] { return g_session.answers().attributes; });
    note_sizes();
    g_caller.asked_size = !size_known(g_caller);
    g_caller.asked_charset = !g_caller.charset;
    g_caller.first_report = g_session.answers().positions;
    link::pipe.send(second_questions(g_session.answers(), g_caller.asked_size, g_caller.asked_charset));
    const std::uint32_t reports = g_caller.first_report + (g_caller.asked_size && g_caller.asked_charset ? 2 : 1);
    wait_for(terminal::kDetectMs, [reports] {
        return static_cast<std::int32_t>(g_session.answers().positions - reports) >= 0;
    });
    // A sequence still unfinished is left to take_input: a key's rest, or an
    // answer's, may yet come.

    g_drawing = terminal::Drawing{nullptr, {}};
    describe_again();
    std::string enter;
    terminal::enter_screen(g_takeover, enter);
    link::pipe.send(enter);
    g_entered = true;
    g_active = 1;
    return desktop::Opened::ok;
}

void show(const std::uint8_t* screen, const std::uint32_t* colours) {
    take_requests();
    describe_again();
    g_session.show(terminal::screen_for(*g_session.drawing().mode, screen), colours);
}

bool key_waiting() {
    take_requests();
    link::pipe.ready();
    bool here = true;
    if (g_session.key_typed(here)) return true;
    if (!here) hang_up();
    if (seconds_now() >= g_deadline) return true;  // the caller's time is up
    return g_loops != 0 && memory_pc::frames_presented() >= g_loops * intro::kScreenPeriod;
}

void read_key() {
    // The door ends on this key; the rest of an escape sequence is taken
    // with it, so that none of it reaches the board as keys of its own,
    // and nothing after it.
    g_session.take_typed_key();
}

void close() {
    if (g_active) {
        // The screen back at once, after whatever of a frame was still to
        // go; then the answers the terminal still owes (the last frame's
        // position report, sent once it has drawn it) are read here, not
        // left for the board to take as keys.
        g_active = 0;
        link::pipe.drop();
        const int at = g_leave_at;
        link::pipe.put_back(g_leave[at], g_leave_size[at]);
        if (g_session.answers_owed()) g_session.take_owed_answers(kOwedAnswersMs);
    }
    restore();
    link::close();
    signals::uninstall();
}

std::string help() {
    return desktop::printed("  --door DROPFILE\n"
                            "               run as a door of a bulletin board for the caller that the\n"
                            "               board's drop file (DOOR32.SYS, DOOR.SYS, DORINFO1.DEF or\n"
                            "               BBSDEV.DRP) describes; any key returns to the board with 0\n"
                            "  --loops N    as a door, return after N whole periods of %lu frames\n"
                            "               (%.1f s) too; --loops 1 for a logon event\n",
                            intro::kScreenPeriod, static_cast<double>(intro::kScreenPeriod) / frame_clock::kModeRate);
}

}  // namespace

extern const desktop::Device device{"door", "--door", "DROPFILE [--board FILE] [--loops N] [--charset=SET]", nullptr,
                                    nullptr, nullptr, help, open, {show, key_waiting, read_key, close, 0}};

}  // namespace door
