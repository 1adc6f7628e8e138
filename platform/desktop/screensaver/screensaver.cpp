// The screensaver device of bbs-intro, on Xlib: the intro drawn into a window
// that xscreensaver owns ($XSCREENSAVER_WINDOW), one given by id, the root
// window, or a window of its own, at 4:3 centred on black, following the
// window's size. The picture is the window's (scaler.h), sent each frame as
// one image: through MIT-SHM where the display shares memory with us, else
// with XPutImage. Frames are shown on the shared frame clock.
//
// The picture is never larger than the screen: a window larger than its
// screen (only a screen's worth of it can be seen) gets the picture of its
// top-left screen-sized part, where a window at the screen's corner is
// seen, and black beyond it.
//
// Why Xlib and not SDL_CreateWindowFrom: SDL wraps a foreign window, but
// when that window is destroyed (as the daemon does when the user comes back)
// its next drawing request fails and Xlib's default error handler ends the
// process with status 1 and an error report; no event tells SDL beforehand.
// Here a DestroyNotify or a BadWindow error ends the run quietly, with 0.
//
// Keys and the mouse do nothing: the daemon watches them. SIGTERM, SIGINT
// and SIGHUP end it at once with status 0 from the signal's handler,
// whatever Xlib is doing: a stopped or stuck server would hold any call
// that waits on it (a reply, a full socket) for as long as it stays so. The
// server then frees what was ours and a window of its own. The window's
// destruction or (for a window of its own) the window manager's close
// request end it with status 0 too, closing the display first.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/types.h"
#include "platform/desktop/devices.h"
#include "platform/shared/scaler.h"
#include "platform/shared/board_file.h"
#include "platform/shared/signals.h"
#include "platform/shared/window_size.h"

namespace screensaver {
namespace {

Display* g_display = nullptr;
Window g_window = 0;
bool g_own = false;  // a window of its own, made here
Atom g_delete_window = 0;
Visual* g_visual = nullptr;
int g_depth = 0;
GC g_gc = nullptr;
int g_width = 0, g_height = 0;  // the window's size
int g_screen_width = 0, g_screen_height = 0;  // its screen's
bool g_repaint = true;          // the bars need drawing (new size, exposure)

XImage* g_image = nullptr;  // the picture
XShmSegmentInfo g_shm{};
bool g_shm_usable = false;
bool g_shm_failed = false;  // set by the error handler while attaching

scaling::Scaler g_scaler;

bool g_gone = false;  // the window was destroyed or closed

void close();

int on_x_error(Display*, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) g_gone = true;
    g_shm_failed = true;  // only read while attaching
    return 0;
}

int on_io_error(Display*) {
    std::fputs("bbs-intro: the X display closed the connection\n", stderr);
    std::_Exit(1);
}

void drop_image() {
    if (g_image == nullptr) return;
    if (g_shm.shmaddr != nullptr) {
        XShmDetach(g_display, &g_shm);
        XSync(g_display, False);
        shmdt(g_shm.shmaddr);
        g_shm.shmaddr = nullptr;
        g_image->data = nullptr;
    }
    XDestroyImage(g_image);  // frees the pixels of a plain image
    g_image = nullptr;
}

// A shared-memory image of the picture's size, where the display takes it.
XImage* make_shared_image(int width, int height) {
    XImage* image = XShmCreateImage(g_display, g_visual, static_cast<unsigned>(g_depth), ZPixmap, nullptr, &g_shm,
                                    static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (image == nullptr) return nullptr;
    g_shm.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image->bytes_per_line) * height, IPC_CREAT | 0600);
    if (g_shm.shmid >= 0) {
        g_shm.shmaddr = image->data = static_cast<char*>(shmat(g_shm.shmid, nullptr, 0));
        g_shm.readOnly = False;
        if (g_shm.shmaddr != reinterpret_cast<char*>(-1)) {
            g_shm_failed = false;
            XShmAttach(g_display, &g_shm);
            XSync(g_display, False);
        } else {
            g_shm.shmaddr = nullptr;
        }
        // Marked for removal at once: it goes when both sides detach, even
        // if this process is killed.
        shmctl(g_shm.shmid, IPC_RMID, nullptr);
    }
    if (g_shm.shmaddr == nullptr || g_shm_failed) {
        if (g_shm.shmaddr != nullptr) shmdt(g_shm.shmaddr);
        g_shm.shmaddr = nullptr;
        image->data = nullptr;
        XDestroyImage(image);
        return nullptr;
    }
    return image;
}

XImage* make_plain_image(int width, int height) {
    XImage* image = XCreateImage(g_display, g_visual, static_cast<unsigned>(g_depth), ZPixmap, 0, nullptr,
                                 static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
    if (image == nullptr) return nullptr;
    image->data = static_cast<char*>(std::calloc(static_cast<std::size_t>(image->bytes_per_line), static_cast<std::size_t>(height)));
    if (image->data == nullptr) {
        XDestroyImage(image);
        return nullptr;
    }
    return image;
}

void resize(int width, int height) {
    g_width = width;
    g_height = height;
    g_scaler.resize(std::min(width, g_screen_width), std::min(height, g_screen_height));
    drop_image();
    const scaling::Layout& l = g_scaler.layout();
    if (g_shm_usable) {
        g_image = make_shared_image(l.width, l.height);
        if (g_image == nullptr) g_shm_usable = false;  // a remote display: plain images from now on
    }
    if (g_image == nullptr) g_image = make_plain_image(l.width, l.height);
    g_repaint = true;
}

void end_quietly() {
    close();
    std::exit(0);
}

void handle(const XEvent& event) {
    switch (event.type) {
        case ConfigureNotify:
            if (event.xconfigure.window == g_window &&
                (event.xconfigure.width != g_width || event.xconfigure.height != g_height)) {
                resize(event.xconfigure.width, event.xconfigure.height);
            }
            break;
        case DestroyNotify:
            if (event.xdestroywindow.window == g_window) g_gone = true;
            break;
        case Expose:
            g_repaint = true;
            break;
        case ClientMessage:
            if (static_cast<Atom>(event.xclient.data.l[0]) == g_delete_window) g_gone = true;
            break;
        default:
            break;
    }
}

void take_events() {
    while (XPending(g_display) > 0) {
        XEvent event;
        XNextEvent(g_display, &event);
        handle(event);
    }
    if (g_gone) end_quietly();
}

bool parse_id(const char* text, Window& id) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 0);
    if (end == text || *end != 0 || value == 0) return false;
    id = static_cast<Window>(value);
    return true;
}

desktop::Opened open(const desktop::Settings& settings, std::string& error) {
    const Target& target = settings.target;
    // From here on a signal ends it at once, even inside an X call.
    signals::install({.exit_on_request = 0});
    g_display = XOpenDisplay(nullptr);
    if (g_display == nullptr) {
        const char* name = std::getenv("DISPLAY");
        error = std::string("cannot open the X display '") + (name != nullptr ? name : "") +
                "'; run it in an X session, or set DISPLAY";
        return desktop::Opened::failed;
    }
    XSetErrorHandler(on_x_error);
    XSetIOErrorHandler(on_io_error);

    // Which window: the one given, the daemon's, the root, or one of its own.
    const char* daemon_window = std::getenv("XSCREENSAVER_WINDOW");
    Window id = 0;
    if (target.kind == Target::given) {
        if (!parse_id(target.id, id)) {
            error = std::string("'") + target.id + "' is not a window id; give one such as 0x2a00007";
            close();
            return desktop::Opened::failed;
        }
    } else if (target.kind != Target::own && daemon_window != nullptr && *daemon_window != 0) {
        if (!parse_id(daemon_window, id)) {
            error = std::string("XSCREENSAVER_WINDOW='") + daemon_window + "' is not a window id";
            close();
            return desktop::Opened::failed;
        }
    } else if (target.kind == Target::root) {
        id = DefaultRootWindow(g_display);
    }

    XWindowAttributes attributes{};
    if (id == 0) {
        const int screen = DefaultScreen(g_display);
        id = XCreateSimpleWindow(g_display, RootWindow(g_display, screen), 0, 0, window_size::kWidth,
                                 window_size::kHeight, 0,
                                 BlackPixel(g_display, screen), BlackPixel(g_display, screen));
        g_own = true;
        // The loaded board's name, in UTF-8 (WM_NAME and _NET_WM_NAME).
        const std::string name = board_file::entry_utf8(intro::Field::name);
        Xutf8SetWMProperties(g_display, id, name.empty() ? "bbs-intro" : name.c_str(), nullptr, nullptr, 0, nullptr,
                             nullptr, nullptr);
        g_delete_window = XInternAtom(g_display, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(g_display, id, &g_delete_window, 1);
        XMapWindow(g_display, id);
    }
    g_gone = false;
    XSync(g_display, False);
    if (XGetWindowAttributes(g_display, id, &attributes) == 0 || g_gone) {
        char text[32];
        std::snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(id));
        error = std::string("no window ") + text + " on the display; give the id of an existing window";
        close();
        return desktop::Opened::failed;
    }
    g_window = id;
    g_visual = attributes.visual;
    g_depth = attributes.depth;
    g_screen_width = WidthOfScreen(attributes.screen);
    g_screen_height = HeightOfScreen(attributes.screen);
    if (g_visual->c_class != TrueColor ||
        !scaling::Scaler::takes(static_cast<std::uint32_t>(g_visual->red_mask),
                                static_cast<std::uint32_t>(g_visual->green_mask),
                                static_cast<std::uint32_t>(g_visual->blue_mask))) {
        error = "the window's visual is not 24-bit TrueColor; run the X display at depth 24";
        close();
        return desktop::Opened::failed;
    }
    XSelectInput(g_display, g_window, StructureNotifyMask | ExposureMask);
    g_gc = XCreateGC(g_display, g_window, 0, nullptr);
    XSetForeground(g_display, g_gc, 0);

    int major = 0, minor = 0;
    Bool pixmaps = False;
    g_shm_usable = XShmQueryVersion(g_display, &major, &minor, &pixmaps) == True;
    resize(attributes.width, attributes.height);
    if (g_image == nullptr || g_image->bits_per_pixel != 32) {
        error = "cannot make an image of the window's size in 32-bit pixels";
        close();
        return desktop::Opened::failed;
    }
    return desktop::Opened::ok;
}

void show(const std::uint8_t* screen, const std::uint32_t* colours) {
    if (g_display == nullptr) return;
    take_events();
    if (g_image == nullptr) return;
    const scaling::Layout& l = g_scaler.layout();
    if (g_repaint) {
        XFillRectangle(g_display, g_window, g_gc, 0, 0, static_cast<unsigned>(g_width), static_cast<unsigned>(g_height));
        g_repaint = false;
    }
    std::uint32_t pixels[256];
    for (int i = 0; i < 256; ++i) {
        auto channel = [&](unsigned long mask, std::uint32_t level) {
            return static_cast<std::uint32_t>(mask / (mask & -mask)) == 0xffu
                       ? level * static_cast<std::uint32_t>(mask & -mask)
                       : 0;
        };
        pixels[i] = channel(g_visual->red_mask, (colours[i] >> 16) & 0xff) |
                    channel(g_visual->green_mask, (colours[i] >> 8) & 0xff) |
                    channel(g_visual->blue_mask, colours[i] & 0xff);
    }
    g_scaler.draw(screen, pixels, reinterpret_cast<std::uint32_t*>(g_image->data), g_image->bytes_per_line);
    const auto w = static_cast<unsigned>(l.width), h = static_cast<unsigned>(l.height);
    if (g_shm.shmaddr != nullptr) {
        XShmPutImage(g_display, g_window, g_gc, g_image, 0, 0, l.x, l.y, w, h, False);
    } else {
        XPutImage(g_display, g_window, g_gc, g_image, 0, 0, l.x, l.y, w, h);
    }
    // The display has read the picture before the next one is drawn over it,
    // and a window destroyed meanwhile shows up now.
    XSync(g_display, False);
}

bool key_waiting() {
    take_events();  // a signal or the window's end ends the run here
    return false;   // keys are the daemon's
}

void read_key() {}

void close() {
    if (g_display != nullptr) {
        drop_image();
        if (g_gc != nullptr) XFreeGC(g_display, g_gc);
        g_gc = nullptr;
        if (g_own && !g_gone) XDestroyWindow(g_display, g_window);
        g_own = false;
        g_window = 0;
        XCloseDisplay(g_display);
        g_display = nullptr;
    }
    signals::uninstall();  // last: closing waits on the server too
}

std::string help() {
    return "  --screensaver\n"
           "               run as an xscreensaver module, in the window named by\n"
           "               $XSCREENSAVER_WINDOW (or a window of its own), until it is\n"
           "               stopped; keys do not end it, SIGTERM ends it with 0\n"
           "  -root        as a module, in $XSCREENSAVER_WINDOW or the root window\n"
           "  -window-id ID  as a module, in the window ID (decimal or 0x hex)\n"
           "  -window      as a module, in a window of its own\n";
}

}  // namespace

extern const desktop::Device device{"screensaver", "--screensaver", "[-root | -window-id ID | -window] [--board FILE]",
                                    nullptr, nullptr, nullptr, help, open, {show, key_waiting, read_key, close}};

}  // namespace screensaver
