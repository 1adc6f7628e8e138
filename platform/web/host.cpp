// The intro in a browser page: the memory PC shown on the page's canvas.
//
// The browser owns the loop: main() builds the tables, then at each browser
// frame (requestAnimationFrame) runs the passes of the frame loop that the
// frame clock (platform/shared/frame_clock.h) says are due, frame n at
// (n - 1) / 70.086 s, and puts the newest on the canvas: on a 60 Hz display
// some frames are never shown, on 144 Hz some are shown twice. That frame is
// turned into RGBA words, one table look-up per pixel in WebAssembly, and
// blitted in script (screen.js). Key and pointer events arrive between
// browser frames and fill the keyboard buffer.
//
// Before the intro starts, board.toml beside index.html (fetched by
// screen.js while the runtime loaded) is checked as every host checks a
// board file; without one (404) the intro shows its own board. A refused
// file, or one the server would not give, puts one line on the page in
// place of the intro.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/intro.h"
#include "platform/platform.h"
#include "platform/shared/board_file.h"
#include "platform/shared/frame_clock.h"
#include "platform/shared/memory_pc.h"
#include "platform/web/canvas_frame.h"

// Implemented in screen.js: put 320 x 200 RGBA pixels, frame `frame` of the
// intro, on the canvas, scaled to 4:3; show the empty black text screen.
EM_JS(void, screen_show, (const std::uint32_t* rgba, double frame), { screenShow(rgba, frame); });
EM_JS(void, screen_text_mode, (), { screenTextMode(); });
EM_JS(void, screen_exited, (int code), { screenExited(code); });
// The one line shown in place of the intro.
EM_JS(void, screen_refused, (const char* line), { screenRefused(UTF8ToString(line)); });
// board.toml as fetched: the server's HTTP status (0: no answer), and for
// 200 its size and bytes.
EM_JS(int, board_status, (), { return screenBoard.status; });
EM_JS(int, board_size, (), { return screenBoard.bytes.length; });
EM_JS(void, board_bytes, (char* to, int count), { HEAPU8.set(screenBoard.bytes.subarray(0, count), to); });

namespace {

frame_clock::FrameClock g_clock;

// Keys that only change what other keys mean put nothing into the keyboard
// buffer on a PC, so they do not end the intro.
bool is_modifier_alone(const char* key) {
    static const char* const kModifiers[] = {
        "Shift", "Control", "Alt", "AltGraph", "Meta", "OS", "Super", "Hyper", "Fn", "FnLock",
        "CapsLock", "NumLock", "ScrollLock", "Symbol", "SymbolLock"};
    for (const char* m : kModifiers) {
        if (std::strcmp(key, m) == 0) return true;
    }
    return false;
}

EM_BOOL on_key(int, const EmscriptenKeyboardEvent* event, void*) {
    if (!is_modifier_alone(event->key)) memory_pc::press_key();
    return EM_FALSE;  // leave the browser's own shortcuts alone
}

// A click or a tap stands in for a key where there is no keyboard.
EM_BOOL on_mouse(int, const EmscriptenMouseEvent*, void*) {
    memory_pc::press_key();
    return EM_FALSE;
}

EM_BOOL on_touch(int, const EmscriptenTouchEvent*, void*) {
    memory_pc::press_key();
    return EM_FALSE;
}

// Puts the display memory, the frame presented last, on the canvas.
void show_frame() {
    if (memory_pc::video_mode() != platform::kMode13h) return;
    screen_show(web::canvas_frame(), static_cast<double>(memory_pc::frames_presented()));
}

// One browser frame: every pass that is due by now, then the newest frame
// shown. After a hidden tab or a stall the clock starts again rather than
// catching up.
void browser_frame() {
    const double now = emscripten_get_now() / 1000.0;
    if (memory_pc::frames_presented() == 0) g_clock.start(now);
    const std::uint64_t shown = memory_pc::frames_presented();
    while (g_clock.due_by(now, memory_pc::frames_presented()) > memory_pc::frames_presented()) {
        if (intro::intro_frame()) intro::intro_finish();
    }
    if (memory_pc::frames_presented() != shown) show_frame();
}

// Puts board.toml's entries into the pages' records; false when there is a
// board.toml that cannot be shown, with the reason on the page.
bool take_board() {
    const std::string name = "board.toml";
    const int status = board_status();
    if (status == 404) return true;
    std::string line;
    if (status == 200) {
        const int size = board_size();
        if (size > static_cast<int>(board_file::kMaxBytes)) {
            line = board_file::too_large(name, size);
        } else {
            std::string bytes(static_cast<std::size_t>(size), '\0');
            board_bytes(bytes.data(), size);
            static board_file::Board board;  // large enough not to want it on the stack
            std::vector<board_file::Problem> problems;
            if (board_file::read_text(bytes, name, board, problems)) {
                board_file::apply(board);
                return true;
            }
            line = problems.front().line;
        }
        line += " (see bbs-intro-board check; fix board.toml beside index.html, then reload the page)";
    } else if (status == 0) {
        line = name + ": the server did not answer for it (reload the page once it runs)";
    } else {
        line = name + ": the server answered " + std::to_string(status) +
               " for it (let it serve the file, or remove it, then reload the page)";
    }
    screen_refused(line.c_str());
    return false;
}

}  // namespace

namespace memory_pc {

// Called once per pass, right after the frame was presented; the browser
// frame shows the newest one when its passes are done.
void show_frame_and_poll() {}

void on_read_key() {}

// A page cannot end its process: the loop stops, the runtime shuts down and
// the page stays as it is, showing the text screen.
void on_exit(std::uint8_t code) {
    screen_text_mode();
    emscripten_cancel_main_loop();
    screen_exited(code);
    std::exit(code);
}

}  // namespace memory_pc

int main() {
    // Exit status 2, as the other hosts end on a refused board file.
    if (!take_board()) {
        screen_exited(2);
        return 2;
    }
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, on_key);
    emscripten_set_mousedown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, on_mouse);
    emscripten_set_touchstart_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, on_touch);
    intro::intro_start();
    // Called at every browser frame; never returns.
    emscripten_set_main_loop(browser_frame, 0, EM_TRUE);
}
