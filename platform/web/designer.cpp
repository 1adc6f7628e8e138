// The designer page: the board's fields as a form, the intro with them
// beside it, and the files to take home, all made in the browser.
//
// The intro runs as on the page (host.cpp): at each browser frame the passes
// that the frame clock says are due, the newest shown. No key ends it here:
// the sysop types into the form. The page (designer_page.js) hands over each
// field as typed; designer_check() writes them into the template, reads
// that file as every host reads a board file and, when it fits, puts the
// entries into the pages' records, so that the next frame draws them. A
// refusal leaves the records as they were and gives the page the reader's
// lines. What is downloaded is made here from the board last accepted: the
// board file that was read, BBSINTRO.COM filled as bbs-intro-board com fills
// it, and logon.ans as bbs-intro-capture --frames 1 writes it, from frame
// 1's relief, kept when it was computed.
//
// Holding one page: before a pass that would carry the other page, the
// frame loop seeks a lap (120 frames) on at a time, to the first frame with
// the lights where they would be that carries the held page. The canvas's
// data-frame is the frame shown, 1 to 1920: the screen of the capture tool's
// frame of that number.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/intro.h"
#include "platform/platform.h"
#include "platform/shared/board_file.h"
#include "platform/shared/frame_clock.h"
#include "platform/shared/memory_pc.h"
#include "platform/web/canvas_frame.h"
#include "terminal/ans_art.h"
#include "tools/board/com_image.h"

// Implemented in designer_page.js: show 320 x 200 RGBA pixels, the screen of
// frame `frame`; the runtime is ready for the form.
EM_JS(void, designer_show, (const std::uint32_t* rgba, int frame), { designerShow(rgba, frame); });
EM_JS(void, designer_ready, (), { designerReady(); });
// BBSINTRO.COM as fetched with the page: the server's HTTP status (0: no
// answer), and for 200 its size and bytes.
EM_JS(int, template_status, (), { return designerTemplate.status; });
EM_JS(int, template_size, (), { return designerTemplate.bytes.length; });
EM_JS(void, template_bytes, (std::uint8_t* to, int count), {
    HEAPU8.set(designerTemplate.bytes.subarray(0, count), to);
});

namespace {

constexpr int kFields = intro::kBoardFieldCount;
constexpr std::uint32_t kLap = 120;  // frames of one lap of the lights
constexpr std::uint32_t kPeriod = intro::kScreenPeriod;
constexpr char kBoardName[] = "board.toml";

std::uint8_t g_first_relief[intro::kPixels];  // frame 1 without its page

frame_clock::FrameClock g_clock;
std::uint32_t g_frame = 0;  // the frame last computed, 1 .. kPeriod
int g_held_page = 0;        // 0: the pages turn as the intro runs

// Where the page puts what it hands over: an entry, a file's name and bytes.
char g_in[board_tool::kMaxComBytes];

std::string g_entries[kFields];  // UTF-8, as typed
std::string g_text;              // the board file of the entries checked last
std::vector<board_file::Problem> g_problems;
board_file::Board g_board;       // the board accepted last
std::vector<std::uint8_t> g_template;
std::string g_template_problem;  // why there is no BBSINTRO.COM to fill
std::string g_made;              // the file made last
std::string g_made_problem;

void show_frame() { designer_show(web::canvas_frame(), static_cast<int>(g_frame)); }

int page_of(std::uint32_t frame) { return intro::page_for(static_cast<std::uint8_t>(frame % 256)); }

// One pass, on the held page: the next frame, or the first a whole number
// of laps on that carries it (within 16 laps: 120 and 128 share 8).
void pass() {
    std::uint32_t next = g_frame + 1;
    if (g_held_page != 0 && page_of(next) != g_held_page) {
        do next += kLap; while (page_of(next) != g_held_page);
        intro::seek_frame(next);
    }
    intro::intro_frame();
    g_frame = (next - 1) % kPeriod + 1;
}

// One browser frame: the passes due by now, then the newest frame shown.
void browser_frame() {
    const double now = emscripten_get_now() / 1000.0;
    const std::uint64_t before = memory_pc::frames_presented();
    while (g_clock.due_by(now, memory_pc::frames_presented()) > memory_pc::frames_presented()) pass();
    if (memory_pc::frames_presented() != before) show_frame();
}

void take_template() {
    const int status = template_status();
    const std::string name = "BBSINTRO.COM";
    if (status == 200) {
        const int size = template_size();
        if (size > static_cast<int>(board_tool::kMaxComBytes)) {
            g_template_problem = board_tool::too_large(name, static_cast<unsigned long long>(size));
            return;
        }
        g_template.resize(static_cast<std::size_t>(size));
        template_bytes(g_template.data(), size);
        return;
    }
    g_template_problem = name + (status == 0 ? ": the server did not answer for it"
                                             : ": the server answered " + std::to_string(status) + " for it") +
                         " (serve it beside designer.html, then reload the page)";
}

}  // namespace

namespace memory_pc {

void show_frame_and_poll() {}
void on_read_key() {}
// No key reaches the intro here, so it never ends.
void on_exit(std::uint8_t) { std::abort(); }

}  // namespace memory_pc

// What the page calls. Strings returned stay valid until the next call.
extern "C" {

EMSCRIPTEN_KEEPALIVE char* designer_in() { return g_in; }
EMSCRIPTEN_KEEPALIVE int designer_in_size() { return static_cast<int>(sizeof g_in); }

// The fields' table, in the template's order, with its notes.
EMSCRIPTEN_KEEPALIVE int designer_field_count() { return kFields; }
EMSCRIPTEN_KEEPALIVE const char* designer_field_key(int f) { return intro::kBoardFields[f].key; }
EMSCRIPTEN_KEEPALIVE int designer_field_width(int f) { return intro::kBoardFields[f].width; }
EMSCRIPTEN_KEEPALIVE const char* designer_field_heading(int f) {
    const intro::BoardFieldNote* note = intro::board_field_note(f);
    return note != nullptr ? note->heading : nullptr;
}
EMSCRIPTEN_KEEPALIVE const char* designer_field_then(int f) {
    const intro::BoardFieldNote* note = intro::board_field_note(f);
    return note != nullptr ? note->then : nullptr;
}

// How long one lap of the lights (120 frames) lasts, in seconds.
EMSCRIPTEN_KEEPALIVE double designer_lap_seconds() { return kLap / frame_clock::kModeRate; }

EMSCRIPTEN_KEEPALIVE const char* designer_entry(int f) { return g_entries[f].c_str(); }

// Field f's entry: the first `length` bytes of designer_in().
EMSCRIPTEN_KEEPALIVE void designer_set_entry(int f, int length) {
    if (f < 0 || f >= kFields || length < 0 || length > static_cast<int>(sizeof g_in)) return;
    g_entries[f].assign(g_in, static_cast<std::size_t>(length));
}

// The entries written into the template and read back: 0 when every one
// fits (and the intro shows them from its next frame), else the number of
// refusals, each by designer_problem_field and _line.
EMSCRIPTEN_KEEPALIVE int designer_check() {
    g_text = board_file::template_text(g_entries);
    g_problems.clear();
    static board_file::Board board;
    board = {};
    if (!board_file::read_text(g_text, kBoardName, board, g_problems)) return static_cast<int>(g_problems.size());
    g_board = board;
    board_file::apply(g_board);
    return 0;
}

EMSCRIPTEN_KEEPALIVE int designer_problem_field(int k) { return g_problems[static_cast<std::size_t>(k)].field; }
EMSCRIPTEN_KEEPALIVE const char* designer_problem_line(int k) {
    return g_problems[static_cast<std::size_t>(k)].line.c_str();
}

// A board file opened from the sysop's disk: its name in the first
// `name_length` bytes of designer_in(), then its `size` bytes (left out when
// more than a board file may hold). As designer_check; when it fits, its
// entries (the program's own for a field it leaves out) become the form's.
EMSCRIPTEN_KEEPALIVE int designer_open(int name_length, int size) {
    if (name_length < 0 || size < 0 || name_length > static_cast<int>(sizeof g_in)) return -1;
    const std::string name(g_in, static_cast<std::size_t>(name_length));
    g_problems.clear();
    if (size > static_cast<int>(board_file::kMaxBytes)) {
        g_problems.push_back({-1, board_file::too_large(name, size)});
        return 1;
    }
    if (name_length + size > static_cast<int>(sizeof g_in)) return -1;
    static board_file::Board board;
    board = {};
    const std::string_view bytes(g_in + name_length, static_cast<std::size_t>(size));
    if (!board_file::read_text(bytes, name, board, g_problems)) return static_cast<int>(g_problems.size());
    for (int f = 0; f < kFields; ++f) g_entries[f] = board_file::entry_utf8(board, f);
    return designer_check();
}

// 0: the pages turn as the intro runs; 1 or 2: that page alone.
EMSCRIPTEN_KEEPALIVE void designer_hold_page(int page) { g_held_page = page == 1 || page == 2 ? page : 0; }

// A file of the board accepted last: 0 board.toml, 1 BBSINTRO.COM, 2
// logon.ans with SAUCE date `date` (CCYYMMDD). Its bytes, or nullptr with
// designer_made_problem's line.
EMSCRIPTEN_KEEPALIVE const char* designer_make(int what, const char* date) {
    g_made.clear();
    g_made_problem.clear();
    if (what == 0) {
        g_made = g_text;
    } else if (what == 1) {
        std::vector<std::uint8_t> out;
        if (!g_template_problem.empty()) {
            g_made_problem = g_template_problem;
            return nullptr;
        }
        if (!board_tool::fill_com(g_template, "BBSINTRO.COM", g_board, out, g_made_problem)) return nullptr;
        g_made.assign(out.begin(), out.end());
    } else {
        terminal::AnsArt art;
        art.begin(memory_pc::levels(), {}, g_made);
        art.frame(g_first_relief, 1, g_made);
        art.finish(date, g_made);
    }
    return g_made.data();
}
EMSCRIPTEN_KEEPALIVE int designer_made_size() { return static_cast<int>(g_made.size()); }
EMSCRIPTEN_KEEPALIVE const char* designer_made_problem() { return g_made_problem.c_str(); }

}  // extern "C"

int main() {
    take_template();
    const board_file::Board own;
    for (int f = 0; f < kFields; ++f) g_entries[f] = board_file::entry_utf8(own, f);
    designer_check();
    intro::intro_start();
    // Frame 1 at once, its relief kept for logon.ans.
    intro::keep_relief(g_first_relief);
    pass();
    intro::keep_relief(nullptr);
    g_clock.start(emscripten_get_now() / 1000.0);
    show_frame();
    designer_ready();
    emscripten_set_main_loop(browser_frame, 0, EM_FALSE);
    return 0;
}
