// bbs-intro: the intro full screen in a window, or in the terminal when no
// display can be opened, or as an xscreensaver module.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/intro.h"
#include "platform/desktop/devices.h"
#include "platform/desktop/host.h"
#include "platform/shared/board_file.h"

namespace {

constexpr const char* kUsage =
    "Usage: bbs-intro [--window | --terminal] [--board FILE]\n"
    "       bbs-intro --screensaver [-root | -window-id ID | -window] [--board FILE]\n"
    "\n"
    "Shows the VOXELMOON BBS intro full screen until a key is pressed.\n"
    "Without a display it plays in the terminal.\n"
    "\n"
    "  --window     play in a resizable 960 x 720 window instead of full screen\n"
    "               (and never in the terminal)\n"
    "  --terminal   play in this terminal\n"
    "  --screensaver\n"
    "               run as an xscreensaver module, in the window named by\n"
    "               $XSCREENSAVER_WINDOW (or a window of its own), until it is\n"
    "               stopped; keys do not end it, SIGTERM ends it with 0\n"
    "  -root        as a module, in $XSCREENSAVER_WINDOW or the root window\n"
    "  -window-id ID  as a module, in the window ID (decimal or 0x hex)\n"
    "  -window      as a module, in a window of its own\n"
    "  --board FILE show the board of FILE (see bbs-intro-board new)\n"
    "  --help       show this text\n"
    "  --version    show the version\n"
    "\n"
    "Exit status: 1 when the intro ends (any key, or closing the window),\n"
    "2 when it cannot start; as a module 0 when it is stopped.\n";

int fail(const std::string& line) {
    std::fprintf(stderr, "bbs-intro: %s\n", line.c_str());
    return 2;
}

// --help and --version: a text that did not reach standard output is an error.
int print(const char* text) {
    if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) return 0;
    return fail(std::string("cannot write to standard output: ") + std::strerror(errno));
}

}  // namespace

int main(int argc, char** argv) {
    bool window_only = false;
    bool in_terminal = false;
    // The daemon starts its modules with $XSCREENSAVER_WINDOW set.
    bool saver = argc == 1 && std::getenv("XSCREENSAVER_WINDOW") != nullptr;
    screensaver::Target target;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") return print(kUsage);
        if (arg == "--version") return print("bbs-intro " INTRO_VERSION "\n");
        if (arg == "--window") {
            window_only = true;
        } else if (arg == "--terminal") {
            in_terminal = true;
        } else if (arg == "--screensaver") {
            saver = true;
        } else if (arg == "-root" || arg == "--root") {
            saver = true;
            target.kind = screensaver::Target::root;
        } else if ((arg == "-window-id" || arg == "--window-id") && i + 1 < argc) {
            saver = true;
            target = {screensaver::Target::given, argv[++i]};
        } else if (arg == "-window") {
            saver = true;
            target.kind = screensaver::Target::own;
        } else if (arg == "--board") {
            std::string error;
            if (i + 1 >= argc) error = "--board needs a board file (try --help)";
            else if (!board_file::load(argv[++i], error)) error += " (see bbs-intro-board check)";
            if (!error.empty()) return fail(error);
        } else {
            return fail("unknown argument '" + arg + "' (try --help)");
        }
    }
    if (window_only && in_terminal) return fail("--window and --terminal exclude each other: give one (try --help)");

    if (saver) {
        std::string error;
        if (!screensaver::open(target, error)) return fail(error);
        desktop::use_device(desktop::Device::screensaver);
        intro::run_intro();
    }
    std::string no_display;  // why no window could be opened, when falling back
    if (!in_terminal) {
        std::string error;
        switch (window::open(!window_only, error)) {
            case window::Opened::ok:
                desktop::use_device(desktop::Device::window);
                intro::run_intro();
            case window::Opened::failed:
                return fail(error);
            case window::Opened::no_display:
                if (window_only) {
                    return fail("cannot open a window: no display (" + error +
                                "); start it in a desktop session, or set DISPLAY to a running display");
                }
                no_display = error;  // play in the terminal instead
                break;
        }
    }
    std::string error;
    if (!terminal::open(error)) {
        return fail(no_display.empty() ? error : "no display for a window (" + no_display + "), and " + error);
    }
    desktop::use_device(desktop::Device::terminal);
    intro::run_intro();
}
