// bbs-intro: the intro full screen in a window, or in the terminal when no
// display can be opened.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/desktop/devices.h"
#include "platform/desktop/host.h"
#include "text/board.h"

namespace {

// A printf format: %s is the board's name (text/board.h).
constexpr const char* kUsage =
    "Usage: bbs-intro [--window | --terminal] [--rate HZ | --rate display]\n"
    "\n"
    "Shows the %s BBS intro full screen until a key is pressed.\n"
    "Without a display it plays in the terminal.\n"
    "\n"
    "  --window     play in a resizable 960 x 720 window instead of full screen\n"
    "  --terminal   play in this terminal\n"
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
    "2 when it cannot start.\n";

}  // namespace

int main(int argc, char** argv) {
    bool full_screen = true;
    bool in_terminal = false;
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
