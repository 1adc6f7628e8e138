// The window device of bbs-intro, on SDL2: full screen with the pointer
// hidden (or a resizable 960 x 720 window), the screen at 4:3 between black
// bars, enlarged by a whole factor without smoothing and then shrunk smoothly
// to the picture's size. show() draws at once; the host's frame clock
// decides which frames are shown and when.
//
// The picture is scaled on the processor (scaler.h) straight into the
// window's own pixels (SDL's window surface, on X11 an MIT-SHM image), and
// only the picture's rectangle is sent each frame. A renderer would do the
// same scaling in two textured passes, which on a software GPU (Mesa's
// llvmpipe: virtual machines, remote desktops, Xvfb) cost whole cores; this
// way the window costs a small part of one wherever it runs (figures in
// docs/performance.md). SDL's window surface would itself go through
// a renderer on X11 unless told not to: it is told not to there.
//
// Keyboard: a key press that would put a keystroke into the PC's keyboard
// buffer adds one to a count of waiting keystrokes; Shift, Ctrl, Alt, the
// Windows keys and the three lock keys alone do not. A close request from the
// window manager or the desktop counts as a keystroke too.
//
// SIGINT, SIGTERM and SIGHUP are caught while the device is open: at the next
// poll the window is closed and the process ends with 128 + the signal.
#include <SDL.h>

#include <cstdlib>
#include <cstring>

#include "common/types.h"
#include "platform/desktop/devices.h"
#include "platform/shared/scaler.h"
#include "platform/shared/window_size.h"
#include "platform/shared/board_file.h"
#include "platform/shared/signals.h"

namespace window {
namespace {

SDL_Window* g_window = nullptr;
SDL_Surface* g_surface = nullptr;  // the window's pixels, as last drawn to
SDL_Surface* g_staging = nullptr;  // the picture in 32 bits, where the window's pixels are not
int g_width = 0, g_height = 0;
scaling::Scaler g_scaler;
bool g_sdl_started = false;

unsigned g_keys = 0;  // keystrokes waiting

void close();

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
            // The window's pixels are made anew at the next frame: draw all.
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                event.window.event == SDL_WINDOWEVENT_EXPOSED) g_surface = nullptr;
            break;
        default:
            break;
    }
}

void poll() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) handle(event);
    if (signals::requested() != 0) close();  // which ends the process
}

// Draws the frame into the window's pixels and sends the picture (the whole
// window after a resize or an exposure).
void draw(const std::uint8_t* screen, const std::uint32_t* colours) {
    SDL_Surface* surface = SDL_GetWindowSurface(g_window);
    if (surface == nullptr) return;
    const bool anew = surface != g_surface || surface->w != g_width || surface->h != g_height;
    if (anew) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        g_scaler.resize(surface->w, surface->h);
        g_surface = surface;
        g_width = surface->w;
        g_height = surface->h;
        if (g_staging != nullptr) SDL_FreeSurface(g_staging);
        g_staging = nullptr;
    }
    const scaling::Layout& l = g_scaler.layout();
    SDL_Rect picture{l.x, l.y, l.width, l.height};
    if (surface->format->BytesPerPixel == 4 &&
        scaling::Scaler::takes(surface->format->Rmask, surface->format->Gmask, surface->format->Bmask)) {
        std::uint32_t pixels[256];
        for (int i = 0; i < 256; ++i) {
            pixels[i] = SDL_MapRGB(surface->format, (colours[i] >> 16) & 0xff, (colours[i] >> 8) & 0xff, colours[i] & 0xff);
        }
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
        auto* origin = static_cast<std::uint8_t*>(surface->pixels) + l.y * surface->pitch + l.x * 4;
        g_scaler.draw(screen, pixels, reinterpret_cast<std::uint32_t*>(origin), surface->pitch);
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    } else {  // 16 bits, 10-bit colours, ...: SDL converts the 32-bit picture
        if (g_staging == nullptr) {
            g_staging = SDL_CreateRGBSurfaceWithFormat(0, l.width, l.height, 32, SDL_PIXELFORMAT_RGB888);
            if (g_staging == nullptr) return;
        }
        g_scaler.draw(screen, colours, static_cast<std::uint32_t*>(g_staging->pixels), g_staging->pitch);
        SDL_BlitSurface(g_staging, nullptr, surface, &picture);
    }
    if (anew) {
        SDL_UpdateWindowSurface(g_window);
    } else {
        SDL_UpdateWindowSurfaceRects(g_window, &picture, 1);
    }
}

desktop::Opened open(const desktop::Settings& settings, std::string& error) {
    const bool full_screen = settings.full_screen;
    signals::install({.note_requests = true});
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
        error = "no display for a window (" + why_no_display() + ")";
        close();
        return desktop::Opened::unavailable;
    }
    g_sdl_started = true;
    // X11 shows the window's pixels itself (MIT-SHM); without this SDL would
    // upload them to a renderer's texture every frame. Other drivers (Wayland,
    // KMSDRM) have only that way. SDL_FRAMEBUFFER_ACCELERATION still chooses.
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }

    const std::string name = board_file::entry_utf8(intro::Field::name);  // the loaded board's
    const char* title = name.empty() ? "bbs-intro" : name.c_str();
    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= full_screen ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_RESIZABLE;
    // Full screen starts at the display's own size and place, so that it
    // covers the display even where no window manager grants full screen.
    const SDL_Rect windowed{static_cast<int>(SDL_WINDOWPOS_CENTERED), static_cast<int>(SDL_WINDOWPOS_CENTERED),
                            window_size::kWidth, window_size::kHeight};
    SDL_Rect place = windowed;
    if (full_screen && SDL_GetDisplayBounds(0, &place) != 0) place = windowed;
    g_window = SDL_CreateWindow(title, place.x, place.y, place.w, place.h, flags);
    if (g_window == nullptr) {
        error = full_screen ? failure("cannot go full screen", "try bbs-intro --window")
                            : failure("cannot open a 960 x 720 window", "check the display's settings");
        close();
        return desktop::Opened::failed;
    }
    SDL_SetWindowMinimumSize(g_window, intro::kWidth, intro::kWidth * 3 / 4);

    SDL_Surface* surface = SDL_GetWindowSurface(g_window);
    if (surface == nullptr) {
        error = failure("cannot draw in the window", "update the graphics driver, or try SDL_FRAMEBUFFER_ACCELERATION=1");
        close();
        return desktop::Opened::failed;
    }
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_UpdateWindowSurface(g_window);
    g_surface = nullptr;
    g_keys = 0;

    if (full_screen) SDL_ShowCursor(SDL_DISABLE);
    return desktop::Opened::ok;
}

void show(const std::uint8_t* screen, const std::uint32_t* colours) {
    if (g_window == nullptr) return;
    poll();
    draw(screen, colours);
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
    if (g_staging != nullptr) SDL_FreeSurface(g_staging);
    g_staging = nullptr;
    g_surface = nullptr;
    if (g_window != nullptr) SDL_DestroyWindow(g_window);
    g_window = nullptr;
    if (g_sdl_started) SDL_Quit();
    g_sdl_started = false;
    signals::uninstall();
    // A signal noted while the device was open, or while it was opening or
    // closing, ends the process with its status.
    if (signals::requested() != 0) std::exit(128 + signals::requested());
}

std::string help() {
    return desktop::printed("  --window     play in a resizable %d x %d window instead of full screen\n"
                            "               (and never in the terminal)\n",
                            window_size::kWidth, window_size::kHeight);
}

}  // namespace

extern const desktop::Device device{"window", "--window", "", "full screen", "a display",
                                    "start it in a desktop session, or set DISPLAY to a running display", help,
                                    open, {show, key_waiting, read_key, close}};

}  // namespace window
