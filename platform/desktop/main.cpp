// bbs-intro: the intro full screen in a window, or in the terminal when no
// display can be opened, or as an xscreensaver module.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/desktop/devices.h"
#include "platform/desktop/host.h"
#include "platform/shared/board_file.h"
#include "text/board.h"

namespace {

// A printf format: %s is the board's name (text/board.h).
constexpr const char* kUsage =
    "Usage: bbs-intro [--window | --terminal] [--rate HZ | --rate display] [--board FILE]\n"
    "       bbs-intro --screensaver [-root | -window-id ID | -window] [--board FILE]\n"
    "\n"
    "Shows the %s BBS intro full screen until a key is pressed.\n"
    "Without a display it plays in the terminal.\n"
    "\n"
    "  --window     play in a resizable 960 x 720 window instead of full screen\n"
    "  --terminal   play in this terminal\n"
    "  --screensaver\n"
    "               run as an xscreensaver module, in the window named by\n"
    "               $XSCREENSAVER_WINDOW (or a window of its own), until it is\n"
    "               stopped; keys do not end it, SIGTERM ends it with 0\n"
    "  -root        as a module, in $XSCREENSAVER_WINDOW or the root window\n"
    "  -window-id ID  as a module, in the window ID (decimal or 0x hex)\n"
    "  -window      as a module, in a window of its own\n"
    "  --board FILE show the board of FILE (see bbs-intro-board new)\n"
    "  --rate HZ    play HZ frames a second (1 to 1000); the default is 70.086,\n"
    "               the refresh of the PC's 320 x 200 mode, kept on any display\n"
    "               by showing the newest frame due at each of its refreshes\n"
    "  --rate display\n"
    "               one frame per refresh of the display, for a display that\n"
    "               really runs at 70 Hz (70.086 a second where the display\n"
    "               gives no refresh signal, as in the terminal)\n"
    "  --help       show this text\n"
    "  --version    show the version\n"
    "\n"
    "Exit status: 1 when the intro ends (any key, or closing the window),\n"
    "2 when it cannot start; as a module 0 when it is stopped.\n";

}  // namespace

int main(int argc, char** argv) {
    bool full_screen = true;
    bool in_terminal = false;
    // The daemon starts its modules with $XSCREENSAVER_WINDOW set.
    bool saver = argc == 1 && std::getenv("XSCREENSAVER_WINDOW") != nullptr;
    screensaver::Target target;
    desktop::Pacing pacing;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::printf(kUsage, board::name);
            return 0;
        }
        if (arg == "--version") {
            std::puts("bbs-intro " INTRO_VERSION);
            return 0;
        }
        if (arg == "--window") {
            full_screen = false;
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
            if (!error.empty()) {
                std::fprintf(stderr, "bbs-intro: %s\n", error.c_str());
                return 2;
            }
        } else if (arg == "--rate" || arg.starts_with("--rate=")) {
            const bool joined = arg != "--rate";
            if (!joined && i + 1 == argc) {
                std::fprintf(stderr, "bbs-intro: --rate needs a value: frames a second (%g to %g) or 'display'\n",
                             desktop::kMinRate, desktop::kMaxRate);
                return 2;
            }
            const char* value = joined ? argv[i] + 7 : argv[++i];
            if (!desktop::parse_rate(value, pacing)) {
                std::fprintf(stderr, "bbs-intro: --rate takes frames a second (%g to %g) or 'display', not '%s'\n",
                             desktop::kMinRate, desktop::kMaxRate, value);
                return 2;
            }
        } else {
            std::fprintf(stderr, "bbs-intro: unknown argument '%s' (try --help)\n", arg.c_str());
            return 2;
        }
    }

    std::string error;
    if (saver) {
        if (!screensaver::open(target, error)) {
            std::fprintf(stderr, "bbs-intro: %s\n", error.c_str());
            return 2;
        }
        desktop::play(desktop::Device::screensaver, pacing);
    }
    if (!in_terminal) {
        switch (window::open(full_screen, error)) {
            case window::Opened::ok:
                desktop::play(desktop::Device::window, pacing);
            case window::Opened::failed:
                std::fprintf(stderr, "bbs-intro: %s\n", error.c_str());
                return 2;
            case window::Opened::no_display:
                break;  // play in the terminal instead
        }
    }
    std::string terminal_error;
    if (!terminal::open(terminal_error)) {
        if (!error.empty()) std::fprintf(stderr, "bbs-intro: %s\n", error.c_str());
        std::fprintf(stderr, "bbs-intro: %s\n", terminal_error.c_str());
        return 2;
    }
    desktop::play(desktop::Device::terminal, pacing);
}
