// The intro in a browser page: the platform functions over memory, shown on
// the page's canvas once per browser frame.
//
// The display memory and the colour table live here, as on the PC. The
// colour table is kept as ready RGBA words, converted once when an entry is
// loaded, so a frame is one table look-up per pixel in WebAssembly and one
// blit in script (screen.js). The browser owns the loop: main() builds the
// tables, then runs one pass of the frame loop per requestAnimationFrame.
// Key and pointer events arrive between frames and fill the keyboard buffer.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "driver/intro.h"
#include "platform/hosted/colour_level.h"
#include "platform/hosted/host_font.h"
#include "platform/platform.h"

// Implemented in screen.js: put 320 x 200 RGBA pixels on the canvas, scaled
// to 4:3; show the empty black text screen.
EM_JS(void, screen_show, (const std::uint32_t* rgba), { screenShow(rgba); });
EM_JS(void, screen_text_mode, (), { screenTextMode(); });
EM_JS(void, screen_exited, (int code), { screenExited(code); });

namespace {

constexpr int kPixels = 320 * 200;

std::uint8_t g_display[kPixels];
std::uint32_t g_colours[256];  // RGBA bytes in memory order, alpha opaque
std::uint32_t g_rgba[kPixels];
std::uint8_t g_mode = platform::kTextMode;
std::uint32_t g_keys_buffered;

// 6-bit levels to 8 bits, as every host scales them.
std::uint32_t scale(std::uint8_t level) { return hosted::scale_level(level & 63); }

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
    if (!is_modifier_alone(event->key)) ++g_keys_buffered;
    return EM_FALSE;  // leave the browser's own shortcuts alone
}

// A click or a tap stands in for a key where there is no keyboard.
EM_BOOL on_mouse(int, const EmscriptenMouseEvent*, void*) {
    ++g_keys_buffered;
    return EM_FALSE;
}

EM_BOOL on_touch(int, const EmscriptenTouchEvent*, void*) {
    ++g_keys_buffered;
    return EM_FALSE;
}

void one_frame() {
    if (intro::intro_frame()) intro::intro_finish();
}

}  // namespace

namespace platform {

void set_video_mode(std::uint8_t mode) {
    g_mode = mode;
    std::memset(g_display, 0, sizeof g_display);
    if (mode != kMode13h) screen_text_mode();
}

void set_dac_entry(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    g_colours[index] = scale(red) | scale(green) << 8 | scale(blue) << 16 | 0xFF000000u;
}

const std::uint8_t* get_rom_font() { return host_font_8x8; }

std::uint8_t* display_memory() { return g_display; }

// Called once per frame, right after the frame was presented: the moment to
// put it on the canvas.
bool key_waiting() {
    if (g_mode == kMode13h) {
        for (int i = 0; i < kPixels; ++i) g_rgba[i] = g_colours[g_display[i]];
        screen_show(g_rgba);
    }
    return g_keys_buffered > 0;
}

void read_key() {
    if (g_keys_buffered > 0) --g_keys_buffered;
}

// A page cannot end its process: the loop stops, the runtime shuts down and
// the page stays as it is, showing the text screen.
void exit_to_dos(std::uint8_t code) {
    emscripten_cancel_main_loop();
    screen_exited(code);
    std::exit(code);
}

}  // namespace platform

int main() {
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, on_key);
    emscripten_set_mousedown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, on_mouse);
    emscripten_set_touchstart_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_FALSE, on_touch);
    intro::intro_start();
    // One pass of the frame loop per browser frame; never returns.
    emscripten_set_main_loop(one_frame, 0, EM_TRUE);
}
