// The terminal device of bbs-intro: each frame drawn into the alternate
// screen as one sixel image, as a kitty graphics image, with half blocks or
// as text, whichever the terminal can show (detect.h), in the colours and
// the character set it takes (capabilities.h), inside synchronized output
// (DEC mode 2026) so that no terminal shows half a frame; the keyboard read
// in raw mode.
//
// It is a terminal session (session.h) over the tty (tty.h), which never
// blocks: a frame the terminal cannot take in at once stays with it, and
// until its rest has gone out later frames are skipped, not queued, so the
// picture stays current over a slow link. The terminal is put back by close()
// and, from the shared signal handlers (platform/shared/signals.h), before
// any signal ends the process, a crash included (with a bounded wait, so a
// terminal that stopped reading cannot hold it); the signal then ends it as
// usual, so the shell sees 128 + the signal's number. A terminal that goes
// away (end of input, EIO) ends it as SIGHUP does.
//
// Everything the terminal sends, for the whole run, goes through one reply
// reader (detect.h): its answers are dropped whenever they come, and only
// keystrokes end the intro. Input is read one byte at a time, and no further
// than the keystroke, so that what is typed after it stays for the shell.
//
// Job control: SIGTSTP gives the terminal back before the process stops;
// SIGCONT (after SIGTSTP or SIGSTOP) takes it again and redraws everything,
// since the shell may have reset its modes and written over the picture.
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/desktop/devices.h"
#include "terminal/capabilities.h"
#include "terminal/description.h"
#include "terminal/detect.h"
#include "terminal/keys.h"
#include "terminal/modes.h"
#include "terminal/relief.h"
#include "terminal/session.h"
#include "terminal/sixel.h"
#include "platform/desktop/terminal/tty.h"
#include "platform/shared/signals.h"

namespace terminal {
namespace {

constexpr int kMinCols = 40;
constexpr int kMinRows = 12;
constexpr int kKeyWaitMs = ReplyReader::kKeyRestMs;  // the rest of an escape sequence arrives at once
// At the end, an answer that had begun, or one still owed, is read to its end for at most this long.
constexpr int kDrainMs = 300;
// The most bytes read at one look at the keyboard, so that a flood of
// answers holds up no frame for long.
constexpr std::size_t kMaxReadBytes = 16384;
// The session's screen: the alternate one (session.h).
constexpr Takeover kAlternate{.alternate = true};

termios g_saved;                         // the terminal's settings before open()
termios g_raw;                           // ours while the intro runs
volatile std::sig_atomic_t g_active;  // set while the terminal is ours
volatile std::sig_atomic_t g_open;    // set from open() until close()

// The terminal as far as it is known: its answers, size, pixels, colours
// and character set (description.h).
Description g_description;
const Mode* g_asked = nullptr;     // the mode --terminal-graphics names; nullptr: the table chooses
const Mode* g_mode = &kBlocksMode;  // the mode chosen at open(), whose images leaving takes off
// What restore() writes, made by open(): g_leave_text until the mode is
// chosen, then g_leave_mode, which takes the mode's images (kitty graphics)
// off before the screen goes.
std::string g_leave_text, g_leave_mode;
std::string g_enter;  // what take_over() writes
volatile std::sig_atomic_t g_mode_chosen;
bool g_asked_sixel_scrolling = false;
// Everything the terminal sends goes through it; a key's bytes come together.
Session g_session(tty::pipe, Reading{kMaxReadBytes, true, nullptr});

// Async-signal-safe: tcsetattr and the tty's put_back only. The settings
// come first: they never wait for the terminal.
void restore() {
    if (!g_active) return;
    g_active = 0;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);  // TCSANOW: typed-ahead keys stay
    const std::string& leave = g_mode_chosen ? g_leave_mode : g_leave_text;
    tty::pipe.put_back(leave.data(), leave.size());
    tty::release();
}

void take_over() {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_raw);
    tty::pipe.put_back(g_enter.data(), g_enter.size());
    g_active = 1;
}

// Continued after a stop, from the stop's handler: the terminal is ours
// again before the rest of an interrupted frame goes out (the continue is
// noted too, and has the picture redrawn). Nothing once close() has begun.
void take_back() {
    if (g_open) take_over();
}

// The terminal has gone away: it ends the intro as the SIGHUP that comes
// with a hang-up does, whichever of them arrives first.
[[noreturn]] void hang_up() {
    restore();
    tty::close();
    signals::end_by(SIGHUP);
}

// The terminal's size, and its cell's pixels where it tells the kernel its
// own (else they stay as they were known).
bool terminal_size(Description& d) {
    winsize ws{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return false;
    d.cols = ws.ws_col;
    d.rows = ws.ws_row;
    if (ws.ws_xpixel > 0 && ws.ws_ypixel > 0 && d.cols > 0 && d.rows > 0 && ws.ws_xpixel / d.cols >= 1 &&
        ws.ws_ypixel / d.rows >= 1 && ws.ws_xpixel / d.cols <= kMaxCellPixels &&
        ws.ws_ypixel / d.rows <= kMaxCellPixels) {
        d.cell_width = ws.ws_xpixel / d.cols;
        d.cell_height = ws.ws_ypixel / d.rows;
    }
    return true;
}

// Fits the picture to the terminal's present size: the mode the table
// chooses for it now (modes.h), or the one asked for (the session's layout:
// half blocks stand in where its picture does not fit).
void lay_out() {
    Description& d = g_description;
    if (!terminal_size(d)) d.cols = kMinCols, d.rows = kMinRows;
    if (d.cols < 1) d.cols = 1;
    if (d.rows < 1) d.rows = 1;
    const Drawing drawing = choose_drawing(d, g_asked);
    g_session.lay_out(*drawing.mode, drawing.area);
}

// Asks the terminal what it can show and reads its answers, for at most
// kDetectMs; keys typed meanwhile are kept as typed input. Answers that come
// later are dropped as they arrive.
Answers detect() {
    g_session.ask(kQueries, kDetectMs, Session::Until::attributes, [] { return g_session.answers().attributes; });
    return g_session.answers();
}

// The terminal's description, asking the terminal where the mode is left to
// choose (or is one that shows pixels, which are to be known): its answers,
// the colours and character set it takes, its pixels, and whether it is a
// multiplexer's.
void describe(const desktop::Settings& settings) {
    Description& d = g_description;
    // Asked for half blocks, the terminal is not asked: its environment and
    // terminfo alone give its colours.
    d.answers = g_asked == &kBlocksMode ? Answers{} : detect();
    const char* term = std::getenv("TERM");
    const Terminfo info = read_terminfo(term, {std::getenv("TERMINFO"), std::getenv("HOME"),
                                               std::getenv("TERMINFO_DIRS")});
    d.colours = colour_depth(std::getenv("COLORTERM"), info, d.answers.cterm);
    d.charset = charset_for(settings.charset, {std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG")},
                            term, info, d.answers.cterm);
    d.palette = palette_of(d.charset);
    if (!d.pixels_known()) answered_cell(d.answers, d.cols, d.rows, d.cell_width, d.cell_height);
    d.multiplexer = inside_multiplexer(std::getenv("TMUX"), std::getenv("STY"), term);
}

// A CTerm's sixel scrolling as it is before the intro turns it off, so that
// leaving puts it back; for at most kDetectMs, the answer ending the wait.
int ask_sixel_scrolling() {
    g_asked_sixel_scrolling = true;
    g_session.ask(kAskSixelScrolling, kDetectMs, Session::Until::answer_end,
                  [] { return g_session.answers().sixel_scrolling != 0; });
    return g_session.answers().sixel_scrolling;
}

desktop::Opened open(const desktop::Settings& settings, std::string& error) {
    if (!::isatty(STDOUT_FILENO)) {
        error = "standard output is not a terminal: run bbs-intro in a terminal, without redirecting its output";
        return desktop::Opened::failed;
    }
    if (!::isatty(STDIN_FILENO)) {
        error = "standard input is not a terminal: bbs-intro ends on a key, so run it without redirecting its input";
        return desktop::Opened::failed;
    }
    g_description = Description{};
    if (!terminal_size(g_description)) {
        error = "cannot read the terminal's size: run bbs-intro in a terminal window or over ssh -t";
        return desktop::Opened::failed;
    }
    const int cols = g_description.cols, rows = g_description.rows;
    const char* term = std::getenv("TERM");
    if (term != nullptr && std::strcmp(term, "dumb") == 0) {
        error = "the terminal is a dumb one (TERM=dumb): it cannot show colours or move the cursor; "
                "run bbs-intro in a terminal that can, such as xterm";
        return desktop::Opened::failed;
    }
    if (cols < kMinCols || rows < kMinRows) {
        error = "the terminal is " + std::to_string(cols) + " x " + std::to_string(rows) +
                " cells, too small: bbs-intro needs at least " + std::to_string(kMinCols) + " x " +
                std::to_string(kMinRows) + "; enlarge it and try again";
        return desktop::Opened::failed;
    }
    if (::tcgetattr(STDIN_FILENO, &g_saved) != 0) {
        error = std::string("cannot read the terminal's settings (") + std::strerror(errno) +
                "): run bbs-intro in a terminal";
        return desktop::Opened::failed;
    }

    tty::open(STDOUT_FILENO);
    g_session.start(kAlternate);
    g_asked_sixel_scrolling = false;
    g_enter.clear();
    enter_screen(kAlternate, g_enter);
    g_mode_chosen = 0;
    g_leave_text.clear();
    leave_screen(kAlternate, "", g_leave_text);
    g_open = 1;
    signals::install({.restore = restore, .take_back = take_back, .job_control = true});

    // Raw mode: every key reaches us as it is typed, Ctrl+C included, with no
    // echo and no signal.
    g_raw = g_saved;
    g_raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    g_raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    g_raw.c_cc[VMIN] = 1;
    g_raw.c_cc[VTIME] = 0;
    signals::take_continued();
    g_active = 1;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_raw);
    // Asked in raw mode, so that the answers are neither echoed nor held
    // back for a whole line.
    g_asked = settings.graphics;
    describe(settings);
    g_mode = choose_drawing(g_description, g_asked).mode;
    g_session.set_key_charset(g_description.charset);
    // A CTerm's images start at the page's corner only with its sixel scrolling off.
    const bool cterm_sixel = g_mode == &kSixelMode && g_description.sixel().from_page_corner;
    Takeover takeover = kAlternate;
    takeover.cterm_sixel = cterm_sixel;
    takeover.sixel_scrolling = cterm_sixel ? ask_sixel_scrolling() : 0;
    g_session.set_takeover(takeover);
    g_enter.clear();
    enter_screen(takeover, g_enter);
    // Made before it is used: until then restore() writes g_leave_text.
    std::string clear_images;
    g_mode->clear(clear_images);
    g_leave_mode.clear();
    leave_screen(takeover, clear_images, g_leave_mode);
    g_mode_chosen = 1;
    take_over();
    return desktop::Opened::ok;
}

void show(const std::uint8_t* screen, const std::uint32_t* colours) {
    if (signals::take_continued()) {  // back from a stop: the terminal is ours again
        take_over();
        g_session.forget_layout();
    }
    if (!g_active) return;
    if (signals::take_resized() || !g_session.laid_out()) lay_out();
    g_session.show(terminal::screen_for(*g_session.drawing().mode, screen), colours);
}

bool key_waiting() {
    // Input that is left comes first; after it, reading finds the hang-up.
    bool here = true;
    const bool typed = g_session.key_typed(here);
    if (!here) hang_up();
    return typed;
}

void read_key() {
    while (g_session.typed().empty()) {
        if (!g_session.take_input(kKeyWaitMs, Session::Until::keystroke)) hang_up();
    }
    // Exactly one keystroke: keys typed while the terminal answered that
    // follow it are dropped with it; what is still unread stays for the shell.
    // The rest of a sequence or a character comes at once.
    g_session.take_typed_key();
}

// The answer the terminal still owes: a CTerm's sixel scrolling, asked of a
// terminal that has answered before and not come yet. (A terminal that did
// not answer the attributes is taken to answer nothing: the keys typed after
// the last one stay for the shell.)
bool answers_owed() {
    return g_asked_sixel_scrolling && g_session.answers().sixel_scrolling == 0;
}

void close() {
    g_open = 0;
    // The rest of an answer that had begun, and the answer still owed, are
    // read and dropped, so that none of it is left for the shell; for at
    // most kDrainMs, and up to a keystroke, which stays typed.
    const std::size_t typed = g_session.typed().size();
    g_session.wait(kDrainMs, Session::Until::keystroke, [typed] {
        return !g_active || g_session.typed().size() > typed ||
               (!answers_owed() && g_session.pending() != ReplyReader::Pending::answer);
    });
    restore();
    tty::close();
    signals::uninstall();
}

std::string help() {
    return "  --terminal   play in this terminal\n"
           "  --terminal-graphics=auto|" + mode_names("|", "|") + "\n"
           "               how the terminal shows the picture: auto (the default) asks\n"
           "               the terminal and uses kitty graphics or sixel where it shows\n"
           "               pixels; else half blocks from 160 x 50 cells (a picture 160\n"
           "               cells wide, where the page can be read), and below that text:\n"
           "               the page's lines in the terminal's own characters over the\n"
           "               relief's colours (a CTerm terminal gets text at any size)\n"
           "  --charset=auto|utf8|cp437\n"
           "               how the terminal takes characters: auto (the default) sends\n"
           "               code page 437 bytes where the locale (LC_ALL, LC_CTYPE, LANG)\n"
           "               names a character set other than UTF-8, or where the terminal\n"
           "               draws with code page 437 (a CTerm terminal; TERM's terminfo\n"
           "               draws lines with byte C4h, as ansi and pcansi do; a TERM with\n"
           "               no entry that begins with syncterm, pcansi or ansi), else UTF-8;\n"
           "               as a door, auto follows the drop file where it says, else the\n"
           "               caller's terminal: UTF-8 where it decodes UTF-8, else code page\n"
           "               437 (also where the board converts code page 437 itself)\n";
}

}  // namespace

extern const desktop::Device device{"terminal", "--terminal", "[--terminal-graphics=MODE] [--charset=SET]",
                                    "in the terminal", nullptr, nullptr, help, open,
                                    {show, key_waiting, read_key, close}};

}  // namespace terminal
