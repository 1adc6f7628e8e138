// bbs-intro: the intro full screen in a window, or in the terminal when no
// display can be opened.
#include <cstdio>
#include <cstring>
#include <string>

#include "driver/intro.h"
#include "platform/desktop/devices.h"
#include "platform/desktop/host.h"

namespace {

constexpr const char* kUsage =
    "Usage: bbs-intro [--window | --terminal] [--terminal-graphics=MODE]\n"
    "\n"
    "Shows the VOXELMOON BBS intro full screen until a key is pressed.\n"
    "Without a display it plays in the terminal.\n"
    "\n"
    "  --window     play in a resizable 960 x 720 window instead of full screen\n"
    "  --terminal   play in this terminal\n"
    "  --terminal-graphics=auto|kitty|sixel|blocks\n"
    "               how the terminal shows the picture: auto (the default) asks\n"
    "               the terminal and uses kitty graphics, sixel or half blocks\n"
    "  --help       show this text\n"
    "  --version    show the version\n"
    "\n"
    "Exit status: 1 when the intro ends (any key, or closing the window),\n"
    "2 when it cannot start.\n";

}  // namespace

int main(int argc, char** argv) {
    bool full_screen = true;
    bool in_terminal = false;
    terminal::Choice graphics = terminal::Choice::automatic;
    constexpr char kGraphicsOption[] = "--terminal-graphics=";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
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
        } else if (arg.rfind(kGraphicsOption, 0) == 0) {
            if (!terminal::parse_choice(arg.c_str() + sizeof kGraphicsOption - 1, graphics)) {
                std::fprintf(stderr, "bbs-intro: unknown terminal graphics in '%s': use auto, kitty, sixel or blocks\n",
                             arg.c_str());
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
                desktop::use_device(desktop::Device::window);
                intro::run_intro();
            case window::Opened::failed:
                std::fprintf(stderr, "bbs-intro: %s\n", error.c_str());
                return 2;
            case window::Opened::no_display:
                break;  // play in the terminal instead
        }
    }
    std::string terminal_error;
    if (!terminal::open(graphics, terminal_error)) {
        if (!error.empty()) std::fprintf(stderr, "bbs-intro: %s\n", error.c_str());
        std::fprintf(stderr, "bbs-intro: %s\n", terminal_error.c_str());
        return 2;
    }
    desktop::use_device(desktop::Device::terminal);
    intro::run_intro();
}
