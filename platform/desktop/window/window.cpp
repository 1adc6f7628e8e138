// The window device of bbs-intro, on SDL2: full screen with the pointer
// hidden (or a resizable 960 x 720 window), the screen at 4:3 between black
// bars, enlarged by a whole factor without smoothing and then shrunk smoothly
// to the picture's size. show() waits for the display's refresh when the
// renderer really syncs to it, else it paces itself to 70 Hz.
//
// Keyboard: a key press that would put a keystroke into the PC's keyboard
// buffer adds one to a count of waiting keystrokes; Shift, Ctrl, Alt, the
// Windows keys and the three lock keys alone do not. A close request from the
// window manager or the desktop counts as a keystroke too.
//
// SIGINT, SIGTERM and SIGHUP are caught while the device is open: at the next
// poll the window is closed and the process ends with 128 + the signal.
#include <SDL.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "common/types.h"
#include "platform/desktop/devices.h"
#include "platform/desktop/window/layout.h"
#include "text/board.h"

namespace window {
namespace {

using Clock = std::chrono::steady_clock;

// The refresh of the 320 x 200 mode, for hosts that give no refresh signal.
constexpr Clock::duration kVgaRefresh =
    std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(1'000'000'000 / 70));

// Presents that come back faster than this on average, over kProbeFrames,
// show that the renderer's vsync waits for nothing.
constexpr Clock::duration kFastestRefresh = std::chrono::milliseconds(2);
constexpr int kProbeFrames = 16;

SDL_Window* g_window = nullptr;
SDL_Renderer* g_renderer = nullptr;
SDL_Texture* g_screen = nullptr;    // 320 x 200, the colours of one frame
SDL_Texture* g_enlarged = nullptr;  // 320k x 200k, drawn from g_screen without smoothing
int g_factor = 0;
int g_refused_factor = 0;  // the smallest factor the renderer refused, 0 if none
bool g_sdl_started = false;

unsigned g_keys = 0;  // keystrokes waiting

bool g_vsync = false;  // the renderer waits for the refresh itself
int g_probed = 0;
Clock::time_point g_probe_start;
Clock::time_point g_next_refresh;

volatile std::sig_atomic_t g_signal = 0;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_old_actions[3];
bool g_handlers_installed = false;

void on_signal(int sig) { g_signal = sig; }

void install_handlers() {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &action, &g_old_actions[i]);
    g_handlers_installed = true;
}

void restore_handlers() {
    if (!g_handlers_installed) return;
    for (int i = 0; i < 3; ++i) sigaction(kSignals[i], &g_old_actions[i], nullptr);
    g_handlers_installed = false;
}

// Whether a key, pressed on its own, would put a keystroke into the buffer.
bool makes_keystroke(SDL_Scancode key) {
    switch (key) {
        case SDL_SCANCODE_LSHIFT: case SDL_SCANCODE_RSHIFT:
        case SDL_SCANCODE_LCTRL: case SDL_SCANCODE_RCTRL:
        case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT:
        case SDL_SCANCODE_LGUI: case SDL_SCANCODE_RGUI:
        case SDL_SCANCODE_MODE:  // AltGr on layouts that give it its own code
        case SDL_SCANCODE_CAPSLOCK: case SDL_SCANCODE_NUMLOCKCLEAR: case SDL_SCANCODE_SCROLLLOCK:
            return false;
        default:
            return true;
    }
}

std::string failure(const char* what, const char* to_try) {
    return std::string(what) + ": " + SDL_GetError() + "; " + to_try;
}

// Why no video driver started: the variable that chose it, and SDL's reason.
std::string why_no_display() {
    for (const char* name : {"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY"}) {
        if (const char* value = std::getenv(name)) return std::string(name) + "=" + value + ": " + SDL_GetError();
    }
    return "DISPLAY and WAYLAND_DISPLAY are not set";
}

// (Re)creates the enlarged copy for `factor`; false when the renderer refuses.
bool make_enlarged(int factor) {
    if (g_enlarged != nullptr && factor == g_factor) return true;
    if (g_enlarged != nullptr) SDL_DestroyTexture(g_enlarged);
    g_factor = 0;
    g_enlarged = SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                   intro::kWidth * factor, intro::kHeight * factor);
    if (g_enlarged == nullptr) return false;
    SDL_SetTextureScaleMode(g_enlarged, SDL_ScaleModeLinear);
    g_factor = factor;
    return true;
}

bool make_screen() {
    g_screen = SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, intro::kWidth, intro::kHeight);
    if (g_screen == nullptr) return false;
    SDL_SetTextureScaleMode(g_screen, SDL_ScaleModeNearest);
    return true;
}

void drop_textures() {
    if (g_enlarged != nullptr) SDL_DestroyTexture(g_enlarged);
    if (g_screen != nullptr) SDL_DestroyTexture(g_screen);
    g_enlarged = nullptr;
    g_screen = nullptr;
    g_factor = 0;
}

// The largest whole factor the renderer's textures allow (0: no limit known).
int max_factor() {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(g_renderer, &info) != 0 || info.max_texture_width <= 0) return 0;
    const int across = info.max_texture_width / intro::kWidth, down = info.max_texture_height / intro::kHeight;
    return across < down ? across : down;
}

void handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_KEYDOWN:
            if (makes_keystroke(event.key.keysym.scancode)) ++g_keys;
            break;
        case SDL_QUIT:
            ++g_keys;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) ++g_keys;
            break;
        case SDL_RENDER_DEVICE_RESET:  // every texture is lost: make them again
            drop_textures();
            make_screen();
            break;
        default:
            break;
    }
}

void poll() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) handle(event);
    if (g_signal != 0) {
        const int sig = g_signal;
        g_signal = 0;
        close();
        std::exit(128 + sig);
    }
}

// Waits for the next 70 Hz tick when the renderer does not wait itself, and
// watches a renderer that claims to wait for proof that it does.
void pace_before_present() {
    if (g_vsync) return;
    const Clock::time_point now = Clock::now();
    if (g_next_refresh < now - kVgaRefresh) g_next_refresh = now;  // fell behind: start afresh
    std::this_thread::sleep_until(g_next_refresh);
    g_next_refresh += kVgaRefresh;
}

void watch_vsync_after_present() {
    if (!g_vsync || g_probed > kProbeFrames) return;
    if (g_probed++ == 0) {
        g_probe_start = Clock::now();
    } else if (g_probed > kProbeFrames) {
        if (Clock::now() - g_probe_start < kFastestRefresh * kProbeFrames) {
            g_vsync = false;  // no refresh signal behind it
            g_next_refresh = Clock::now();
        }
    }
}

}  // namespace

Opened open(bool full_screen, std::string& error) {
    install_handlers();
    // The intro handles its own signals; SDL would turn SIGINT into a quit.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Only drivers that show something; SDL would fall back to an invisible
    // one. SDL_VIDEODRIVER, when set, still chooses.
    std::string drivers;
    if (std::getenv("DISPLAY") != nullptr) drivers += "x11,";
    if (std::getenv("WAYLAND_DISPLAY") != nullptr || std::getenv("XDG_RUNTIME_DIR") != nullptr) {
        drivers += "wayland,";
    }
    drivers += "KMSDRM";
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.c_str());
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        error = why_no_display();
        close();
        return Opened::no_display;
    }
    g_sdl_started = true;

    const char* title = board::name[0] != 0 ? board::name : "bbs-intro";
    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= full_screen ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_RESIZABLE;
    // Full screen starts at the display's own size and place, so that it
    // covers the display even where no window manager grants full screen.
    SDL_Rect place{static_cast<int>(SDL_WINDOWPOS_CENTERED), static_cast<int>(SDL_WINDOWPOS_CENTERED), 960, 720};
    if (full_screen && SDL_GetDisplayBounds(0, &place) != 0) {
        place = {static_cast<int>(SDL_WINDOWPOS_CENTERED), static_cast<int>(SDL_WINDOWPOS_CENTERED), 960, 720};
    }
    g_window = SDL_CreateWindow(title, place.x, place.y, place.w, place.h, flags);
    if (g_window == nullptr) {
        error = full_screen ? failure("cannot go full screen", "try bbs-intro --window")
                            : failure("cannot open a 960 x 720 window", "check the display's settings");
        close();
        return Opened::failed;
    }
    SDL_SetWindowMinimumSize(g_window, intro::kWidth, intro::kWidth * 3 / 4);

    g_renderer = SDL_CreateRenderer(g_window, -1, SDL_RENDERER_PRESENTVSYNC | SDL_RENDERER_TARGETTEXTURE);
    if (g_renderer == nullptr || !make_screen() || !make_enlarged(1)) {
        error = failure("cannot draw in the window", "update the graphics driver, or try SDL_RENDER_DRIVER=software");
        close();
        return Opened::failed;
    }
    SDL_RendererInfo info;
    g_vsync = SDL_GetRendererInfo(g_renderer, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    g_probed = 0;
    g_next_refresh = Clock::now();
    g_keys = 0;
    g_refused_factor = 0;

    if (full_screen) SDL_ShowCursor(SDL_DISABLE);
    SDL_SetRenderDrawColor(g_renderer, 0, 0, 0, 255);
    SDL_RenderClear(g_renderer);
    SDL_RenderPresent(g_renderer);
    return Opened::ok;
}

void show(const std::uint8_t* screen, const std::uint32_t* colours) {
    if (g_renderer == nullptr) return;
    poll();
    if (g_screen == nullptr && !make_screen()) return;

    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(g_screen, nullptr, &pixels, &pitch) == 0) {
        for (int y = 0; y < intro::kHeight; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
            const std::uint8_t* in = screen + intro::kWidth * y;
            for (int x = 0; x < intro::kWidth; ++x) row[x] = colours[in[x]];
        }
        SDL_UnlockTexture(g_screen);
    }

    int width = 0, height = 0;
    SDL_GetRendererOutputSize(g_renderer, &width, &height);
    const desktop::Layout l = desktop::picture_layout(width, height);
    const int limit = max_factor();
    int factor = limit > 0 && l.factor > limit ? limit : l.factor;
    if (g_refused_factor > 0 && factor >= g_refused_factor) factor = g_refused_factor - 1;
    while (!make_enlarged(factor) && factor > 1) g_refused_factor = factor--;  // a smaller copy rather than none

    SDL_SetRenderDrawColor(g_renderer, 0, 0, 0, 255);
    if (g_enlarged != nullptr && SDL_SetRenderTarget(g_renderer, g_enlarged) == 0) {
        SDL_RenderCopy(g_renderer, g_screen, nullptr, nullptr);
        SDL_SetRenderTarget(g_renderer, nullptr);
        SDL_RenderClear(g_renderer);
        const SDL_Rect picture{l.x, l.y, l.width, l.height};
        SDL_RenderCopy(g_renderer, g_enlarged, nullptr, &picture);
    } else {  // no target textures: straight from the screen, unsmoothed
        SDL_SetRenderTarget(g_renderer, nullptr);
        SDL_RenderClear(g_renderer);
        const SDL_Rect picture{l.x, l.y, l.width, l.height};
        SDL_RenderCopy(g_renderer, g_screen, nullptr, &picture);
    }
    pace_before_present();
    SDL_RenderPresent(g_renderer);
    watch_vsync_after_present();
}

bool key_waiting() {
    poll();
    return g_keys > 0;
}

void read_key() {
    poll();
    if (g_keys > 0) --g_keys;
}

void close() {
    drop_textures();
    if (g_renderer != nullptr) SDL_DestroyRenderer(g_renderer);
    if (g_window != nullptr) SDL_DestroyWindow(g_window);
    g_renderer = nullptr;
    g_window = nullptr;
    if (g_sdl_started) SDL_Quit();
    g_sdl_started = false;
    restore_handlers();
    // A signal that came while the device was opening or closing still counts.
    if (g_signal != 0) {
        const int sig = g_signal;
        g_signal = 0;
        std::exit(128 + sig);
    }
}

}  // namespace window
