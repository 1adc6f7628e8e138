// The door device of bbs-intro: the intro on the caller of a bulletin board
// that runs it as a door, over the door's standard input and output or the
// telnet socket its drop file names (drop_file.h, link.h).
//
// open() reads the drop file, asks the caller's terminal what it is
// (answers.h: a short, bounded wait, keys typed meanwhile kept) and chooses
// the picture; show() sends each frame whole (frames.h) when the link has
// taken the last one, and skips it otherwise. Any key, the end of the
// caller's time (the drop file's minutes left, BBSDEV.DRP's logoff) or the
// end of --loops periods ends the intro after the frame: the caller's screen
// is cleared and given back and the process ends with 0. The key is taken
// alone: what was typed after it stays unread, for the board. A hang-up (end
// of input, EIO, the socket closed, an output that takes no more) or SIGHUP
// ends it at once, quietly, as SIGHUP does; SIGTERM and SIGINT give the
// screen back first.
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
#include "platform/desktop/door/frames.h"
#include "platform/desktop/door/link.h"
#include "platform/desktop/terminal/session.h"
#include "platform/desktop/terminal/writer.h"
#include "platform/shared/memory_pc.h"
#include "platform/shared/plain_text.h"
#include "platform/shared/signals.h"

namespace door {
namespace {

constexpr int kDetectMs = 600;   // for each of the two questions
constexpr int kKeyRestMs = terminal::ReplyReader::kKeyRestMs;  // the rest of an escape sequence arrives at once
constexpr int kDefaultCols = 80, kDefaultRows = 25;
constexpr int kMaxCells = 1000;  // a size beyond this is not believed
constexpr std::size_t kMaxInputPerLook = 4096;

termios g_saved, g_raw;
volatile std::sig_atomic_t g_tty_saved;  // standard input's settings are in g_saved
volatile std::sig_atomic_t g_active;     // the caller's screen is ours
std::string g_leave;                     // what gives it back, made before g_active is set

Frames g_frames;
terminal::Input g_input;          // the caller's bytes; its keys, in order, and answers never reach them
std::string& g_typed = g_input.typed();
int g_cols = 0, g_rows = 0;       // the caller's size as last laid out
telnet::Size g_naws;              // the caller's size from NAWS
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
        link::put_back(g_leave.data(), g_leave.size());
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
    if (believable(g_naws.columns, g_naws.rows)) {
        cols = g_naws.columns;
        rows = g_naws.rows;
        return;
    }
    cols = g_file_cols > 0 && g_file_cols <= kMaxCells ? g_file_cols : kDefaultCols;
    rows = g_file_rows > 0 && g_file_rows <= kMaxCells ? g_file_rows : kDefaultRows;
}

// Takes in what the caller sent, at most kMaxInputPerLook bytes, however
// fast they come: data goes through the answer reader into g_typed, NAWS
// updates the size. It stops once a keystroke's bytes are in g_typed, so
// that what was typed after them stays unread.
void take_input() {
    const std::size_t typed_before = g_typed.size();
    for (std::size_t n = 0; n < kMaxInputPerLook && g_typed.size() == typed_before; ++n) {
        std::uint8_t byte = 0;
        telnet::Size size;
        const link::Input input = link::read(byte, size);
        if (input == link::Input::none) break;
        if (input == link::Input::gone) hang_up();
        if (input == link::Input::command) continue;
        if (input == link::Input::size) {
            if (size.columns > 0) g_naws.columns = size.columns;
            if (size.rows > 0) g_naws.rows = size.rows;
            continue;
        }
        g_input.feed(byte, terminal::writer::now_ms());
    }
    // A sequence left unfinished for a while is ended: one that may be a key
    // (Escape alone) is typed input, an answer is dropped.
    g_input.settle(terminal::writer::now_ms());
}

// Waits up to `ms` for `done`, taking input meanwhile.
template <typename Done>
void wait_for(int ms, Done done) {
    terminal::wait_until(ms, terminal::writer::now_ms, done, [](int left_ms) {
        link::ready();
        link::input_within(left_ms + 1);
        take_input();
        take_requests();
        return true;
    });
}

// Shows `line` to the caller, where the caller can be reached.
void tell_caller(const std::string& line) {
    const std::string text = line + "\r\n";
    link::send(text);
    const double deadline = seconds_now() + link::kPutBackWaitMs / 1000.0;
    while (!link::ready() && seconds_now() < deadline) link::input_within(10);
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

// The next frame redraws the whole screen; whatever of an earlier one had
// not gone out is dropped, and an image cut short is ended.
void lay_out(const terminal::Drawing& drawing, int cols, int rows) {
    g_cols = cols;
    g_rows = rows;
    g_frames.lay_out(drawing);
    link::drop();
    if (drawing.mode == &terminal::kSixelMode) link::send("\x1b\\");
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
    g_naws = {};
    g_input = terminal::Input();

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
    link::send(kAskAttributes);
    wait_for(kDetectMs, [] { return g_input.answers().attributes; });
    if (g_input.answers().cterm) {
        link::send(terminal::kAskSixelScrolling);
        link::send(kAskCTerm);
        wait_for(kDetectMs, [] { return g_input.answers().cterm_attributes; });
    }
    // A sequence still unfinished is left to take_input: a key's rest, or an
    // answer's, may yet come.

    bool utf8 = drop.charset == Charset::utf8;
    if (request.charset != Request::Charset::from_drop_file) utf8 = request.charset == Request::Charset::utf8;
    int cols = 0, rows = 0;
    caller_size(cols, rows);
    const terminal::Drawing drawing = choose_picture(g_input.answers(), cols, rows, utf8);
    g_leave.clear();
    Frames::leave(drawing, g_input.answers().sixel_scrolling, g_leave);
    lay_out(drawing, cols, rows);
    std::string enter;
    Frames::enter(drawing, enter);
    link::send(enter);
    g_active = 1;
    return desktop::Opened::ok;
}

void show(const std::uint8_t* screen, const std::uint32_t* colours) {
    take_requests();
    int cols = 0, rows = 0;
    caller_size(cols, rows);
    if (cols != g_cols || rows != g_rows) {
        const terminal::Drawing drawing = choose_picture(g_input.answers(), cols, rows,
                                                         g_frames.drawing().area.charset == terminal::Charset::utf8);
        lay_out(drawing, cols, rows);
    } else if (!link::ready()) {
        return;  // the caller is still taking in an earlier frame: this one is skipped
    }
    std::string frame;
    g_frames.encode(screen, colours, frame);
    link::send(frame);
    link::ready();
}

bool key_waiting() {
    take_requests();
    link::ready();
    take_input();
    if (!g_typed.empty()) return true;
    if (seconds_now() >= g_deadline) return true;  // the caller's time is up
    return g_loops != 0 && memory_pc::frames_presented() >= g_loops * intro::kScreenPeriod;
}

void read_key() {
    // The door ends on this key; the rest of an escape sequence is taken
    // with it, so that none of it reaches the board as keys of its own,
    // and nothing after it.
    if (g_typed.empty()) return;
    std::size_t looked = 0;
    terminal::take_key(g_typed, [&looked](std::string& typed) {
        if (++looked > kMaxInputPerLook) return false;
        std::uint8_t byte = 0;
        telnet::Size size;
        const link::Input input = link::read(byte, size);
        if (input == link::Input::data) typed += static_cast<char>(byte);
        if (input == link::Input::none) return link::input_within(kKeyRestMs);
        return input != link::Input::gone;
    });
}

void close() {
    restore();
    link::close();
    signals::uninstall();
}

}  // namespace

extern const desktop::Device device{"door", open, show, key_waiting, read_key, close, 0};

}  // namespace door
