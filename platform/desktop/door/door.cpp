// The door device of bbs-intro: the intro on the caller of a bulletin board
// that runs it as a door, over the door's standard input and output or the
// telnet socket its drop file names (drop_file.h, link.h).
//
// open() reads the drop file, asks the caller's terminal what it is
// (answers.h: a short, bounded wait, keys typed meanwhile kept) and chooses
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
#include "platform/desktop/door/answers.h"
#include "platform/desktop/door/drop_file.h"
#include "platform/desktop/door/link.h"
#include "platform/desktop/terminal/session.h"
#include "platform/shared/memory_pc.h"
#include "platform/shared/plain_text.h"
#include "platform/shared/signals.h"

namespace door {
namespace {

constexpr int kDetectMs = 600;   // for each of the two questions
constexpr int kDefaultCols = 80, kDefaultRows = 25;
constexpr int kMaxCells = 1000;  // a size beyond this is not believed
constexpr std::size_t kMaxInputPerLook = 4096;  // however fast the caller sends

termios g_saved, g_raw;
volatile std::sig_atomic_t g_tty_saved;  // standard input's settings are in g_saved
volatile std::sig_atomic_t g_active;     // the caller's screen is ours
std::string g_leave;                     // what gives it back, made before g_active is set

void take_requests();
// The caller's bytes may come in pieces; signals asking the door to end are
// taken at each step of a wait.
terminal::Session g_session(link::pipe, terminal::Reading{kMaxInputPerLook, false, take_requests});
int g_cols = 0, g_rows = 0;       // the caller's size as last laid out
int g_sixel_scrolling = 0;        // the caller's DEC mode 80, as it reported it
int g_file_cols = 0, g_file_rows = 0;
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
        link::pipe.put_back(g_leave.data(), g_leave.size());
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

bool believable(int cols, int rows) { return cols > 0 && rows > 0 && cols <= kMaxCells && rows <= kMaxCells; }

// The caller's size: the PTY's, NAWS, the drop file's, else 80 x 25.
void caller_size(int& cols, int& rows) {
    if (!link::is_socket()) {
        winsize ws{};
        if ((::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 || ::ioctl(STDIN_FILENO, TIOCGWINSZ, &ws) == 0) &&
            believable(ws.ws_col, ws.ws_row)) {
            cols = ws.ws_col;
            rows = ws.ws_row;
            return;
        }
    }
    if (const telnet::Size naws = link::size(); believable(naws.columns, naws.rows)) {
        cols = naws.columns;
        rows = naws.rows;
        return;
    }
    cols = g_file_cols > 0 && g_file_cols <= kMaxCells ? g_file_cols : kDefaultCols;
    rows = g_file_rows > 0 && g_file_rows <= kMaxCells ? g_file_rows : kDefaultRows;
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
    const double deadline = seconds_now() + link::kPutBackWaitMs / 1000.0;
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

// The next frame redraws the whole screen (the session's layout). The
// choice has made sure that the picture fits.
void lay_out(const terminal::Drawing& drawing, int cols, int rows) {
    g_cols = cols;
    g_rows = rows;
    g_session.set_screen(screen_for(drawing, g_sixel_scrolling));
    g_session.set_key_charset(drawing.area.charset);
    g_session.lay_out(*drawing.mode, drawing.area);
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
    g_file_cols = drop.columns;
    g_file_rows = drop.rows;
    g_session.start(terminal::Screen{});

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

    // Two questions, the second to a CTerm alone; answers are taken out of
    // the input, keys kept.
    link::pipe.send(kAskAttributes);
    wait_for(kDetectMs, [] { return g_session.answers().attributes; });
    if (g_session.answers().cterm) {
        link::pipe.send(terminal::kAskSixelScrolling);
        link::pipe.send(kAskCTerm);
        wait_for(kDetectMs, [] { return g_session.answers().cterm_attributes; });
    }
    // A sequence still unfinished is left to take_input: a key's rest, or an
    // answer's, may yet come.

    bool utf8 = drop.charset == Charset::utf8;
    if (request.charset != Request::Charset::from_drop_file) utf8 = request.charset == Request::Charset::utf8;
    int cols = 0, rows = 0;
    caller_size(cols, rows);
    g_sixel_scrolling = g_session.answers().sixel_scrolling;
    const terminal::Drawing drawing = choose_picture(g_session.answers(), cols, rows, utf8);
    const terminal::Screen screen = screen_for(drawing, g_sixel_scrolling);
    g_leave.clear();
    std::string clear_images;
    drawing.mode->clear(clear_images);
    terminal::leave_screen(screen, clear_images, g_leave);
    lay_out(drawing, cols, rows);
    std::string enter;
    terminal::enter_screen(screen, enter);
    link::pipe.send(enter);
    g_active = 1;
    return desktop::Opened::ok;
}

void show(const std::uint8_t* screen, const std::uint32_t* colours) {
    take_requests();
    int cols = 0, rows = 0;
    caller_size(cols, rows);
    if (cols != g_cols || rows != g_rows) {
        lay_out(choose_picture(g_session.answers(), cols, rows,
                               g_session.drawing().area.charset == terminal::Charset::utf8),
                cols, rows);
    }
    g_session.show(screen, colours);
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
    restore();
    link::close();
    signals::uninstall();
}

}  // namespace

extern const desktop::Device device{"door", open, show, key_waiting, read_key, close, 0};

}  // namespace door
