// bbs-intro: the intro full screen in a window, or in the terminal when no
// display can be opened, as an xscreensaver module, or as a door of a
// bulletin board for its caller. The devices it tries, and their order, are
// chosen here from the command line (devices.h).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/intro.h"
#include "platform/desktop/devices.h"
#include "platform/desktop/host.h"
#include "terminal/modes.h"
#include "platform/shared/board_file.h"
#include "platform/shared/plain_text.h"
#include "platform/shared/frame_clock.h"
#include "platform/shared/options.h"
#include "platform/shared/window_size.h"

namespace {

// A printf format, of usage()'s values in order: the board's name (the
// loaded board's, after --board), the window's size, the terminal's modes,
// the intro's period in frames and seconds, the range of --rate and the
// mode's rate twice.
constexpr const char* kUsage =
    "Usage: bbs-intro [--window | --terminal] [--rate HZ | --rate display] [--board FILE]\n"
    "                 [--terminal-graphics=MODE] [--charset=SET]\n"
    "       bbs-intro --screensaver [-root | -window-id ID | -window] [--board FILE]\n"
    "       bbs-intro --door DROPFILE [--board FILE] [--loops N] [--charset=SET]\n"
    "\n"
    "Shows the %s BBS intro full screen until a key is pressed.\n"
    "Without a display it plays in the terminal.\n"
    "\n"
    "  --window     play in a resizable %d x %d window instead of full screen\n"
    "               (and never in the terminal)\n"
    "  --terminal   play in this terminal\n"
    "  --terminal-graphics=auto|%s\n"
    "               how the terminal shows the picture: auto (the default) asks\n"
    "               the terminal and uses kitty graphics or sixel where it shows\n"
    "               pixels; else half blocks from 160 x 50 cells (a picture 160\n"
    "               cells wide, where the page can be read), and below that text:\n"
    "               the page's lines in the terminal's own characters over the\n"
    "               relief's colours (a CTerm terminal gets text at any size)\n"
    "  --charset=auto|utf8|cp437\n"
    "               how the terminal takes characters: auto (the default) sends\n"
    "               code page 437 bytes where the locale (LC_ALL, LC_CTYPE, LANG)\n"
    "               names a character set other than UTF-8, or where the terminal\n"
    "               draws with code page 437 (a CTerm terminal; TERM's terminfo\n"
    "               draws lines with byte C4h, as ansi and pcansi do; a TERM with\n"
    "               no entry that begins with syncterm, pcansi or ansi), else UTF-8;\n"
    "               as a door, auto follows the drop file where it says, else the\n"
    "               caller's terminal: UTF-8 where it decodes UTF-8, else code page\n"
    "               437 (also where the board converts code page 437 itself)\n"
    "  --screensaver\n"
    "               run as an xscreensaver module, in the window named by\n"
    "               $XSCREENSAVER_WINDOW (or a window of its own), until it is\n"
    "               stopped; keys do not end it, SIGTERM ends it with 0\n"
    "  -root        as a module, in $XSCREENSAVER_WINDOW or the root window\n"
    "  -window-id ID  as a module, in the window ID (decimal or 0x hex)\n"
    "  -window      as a module, in a window of its own\n"
    "  --door DROPFILE\n"
    "               run as a door of a bulletin board for the caller that the\n"
    "               board's drop file (DOOR32.SYS, DOOR.SYS, DORINFO1.DEF or\n"
    "               BBSDEV.DRP) describes; any key returns to the board with 0\n"
    "  --loops N    as a door, return after N whole periods of %lu frames\n"
    "               (%.1f s) too; --loops 1 for a logon event\n"
    "  --board FILE show the board of FILE (see bbs-intro-board new)\n"
    "  --rate HZ    play HZ frames a second (%g to %g); the default is %.3f,\n"
    "               the refresh of the PC's 320 x 200 mode, kept on any display\n"
    "               by showing the newest frame due at each of its refreshes\n"
    "  --rate display\n"
    "               every frame shown, none passed over, at %.3f a second\n"
    "               (no device here gives a refresh signal to go by)\n"
    "  --help       show this text\n"
    "  --version    show the version\n"
    "\n"
    "An option's value follows it after a space or '=': --rate 35, --rate=35.\n"
    "\n"
    "Exit status: 1 when the intro ends (any key, or closing the window),\n"
    "2 when it cannot start; as a module 0 when it is stopped; as a door 0.\n";

// One line on standard error; what it quotes from outside (an argument, a
// path) shows its control characters escaped.
int fail(const std::string& line) {
    std::fprintf(stderr, "bbs-intro: %s\n", plain_text::of(line).c_str());
    return 2;
}

// --help and --version: a text that did not reach standard output is an error.
int print(const char* text) {
    if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) return 0;
    return fail(std::string("cannot write to standard output: ") + std::strerror(errno));
}

// The modes of --terminal-graphics as its help and refusals list them.
std::string graphics_choices() { return "auto, " + terminal::mode_names(", ", " or "); }

std::string usage() {
    const std::string name = board_file::entry_utf8(intro::Field::name);
    const std::string modes = terminal::mode_names("|", "|");
    const auto format = [&](char* out, std::size_t size) {
        return std::snprintf(out, size, kUsage, name.c_str(), window_size::kWidth, window_size::kHeight, modes.c_str(),
                             intro::kScreenPeriod,
                             static_cast<double>(intro::kScreenPeriod) / frame_clock::kModeRate, desktop::kMinRate,
                             desktop::kMaxRate, frame_clock::kModeRate, frame_clock::kModeRate);
    };
    std::string text(static_cast<std::size_t>(format(nullptr, 0)), '\0');
    format(text.data(), text.size() + 1);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    bool window_only = false;
    bool in_terminal = false;
    // The daemon starts its modules with $XSCREENSAVER_WINDOW set.
    bool saver = argc == 1 && std::getenv("XSCREENSAVER_WINDOW") != nullptr;
    desktop::Settings settings;
    screensaver::Target& target = settings.target;
    desktop::Pacing pacing;
    bool board_given = false;
    bool help = false;  // shown once every option is read, so that it names the board of --board
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = nullptr;  // of an option that takes one, in either form (options.h)
        if (arg == "--help" || arg == "-h") {
            help = true;
            continue;
        }
        if (arg == "--version") {
            return print((std::string("bbs-intro " INTRO_VERSION "\n") + options::kCopyright +
                          "License: MIT (the LICENSE file; installed, /usr/share/doc/bbs-intro/copyright)\n")
                             .c_str());
        }
        if (arg == "--window") {
            window_only = true;
        } else if (arg == "--terminal") {
            in_terminal = true;
        } else if (arg == "--screensaver") {
            saver = true;
        } else if (arg == "-root" || arg == "--root") {
            saver = true;
            target.kind = screensaver::Target::root;
        } else if (options::take("-window-id", argc, argv, i, value) ||
                   options::take("--window-id", argc, argv, i, value)) {
            if (value == nullptr) return fail(arg + " needs a window id, such as 0x2a00007 (try --help)");
            saver = true;
            target = {screensaver::Target::given, value};
        } else if (arg == "-window") {
            saver = true;
            target.kind = screensaver::Target::own;
        } else if (options::take("--board", argc, argv, i, value)) {
            std::string error;
            if (!board_file::take_board_option(value, board_given, error)) return fail(error);
        } else if (options::take("--rate", argc, argv, i, value)) {
            char range[64];
            std::snprintf(range, sizeof range, "frames a second (%g to %g) or 'display'", desktop::kMinRate,
                          desktop::kMaxRate);
            if (value == nullptr) return fail(std::string("--rate needs a value: ") + range);
            if (!desktop::parse_rate(value, pacing)) {
                return fail(std::string("--rate takes ") + range + ", not '" + value + "'");
            }
        } else if (options::take("--door", argc, argv, i, value)) {
            if (value == nullptr || *value == 0) return fail("--door needs the board's drop file (try --help)");
            settings.door.drop_file = value;
        } else if (options::take("--loops", argc, argv, i, value)) {
            if (value == nullptr) return fail("--loops needs a number of periods (try --help)");
            if (!options::whole_number(value, 1000000, settings.door.loops)) {
                return fail(std::string("--loops takes a whole number from 1 to 1000000, not '") + value + "'");
            }
        } else if (options::take("--terminal-graphics", argc, argv, i, value)) {
            if (value == nullptr) return fail("--terminal-graphics needs a mode: " + graphics_choices());
            settings.graphics = terminal::mode_named(value);
            if (settings.graphics == nullptr && std::strcmp(value, "auto") != 0) {
                return fail("unknown terminal graphics '" + std::string(value) + "': use " + graphics_choices());
            }
        } else if (options::take("--charset", argc, argv, i, value)) {
            if (value == nullptr) return fail("--charset needs a character set: auto, utf8 or cp437");
            if (!terminal::parse_charset(value, settings.charset)) {
                return fail("unknown character set '" + std::string(value) + "': use auto, utf8 or cp437");
            }
        } else {
            return fail("unknown argument '" + arg + "' (try --help)");
        }
    }
    if (help) return print(usage().c_str());
    if (window_only && in_terminal) return fail("--window and --terminal exclude each other: give one (try --help)");
    const bool as_door = settings.door.drop_file != nullptr;
    if (as_door && (window_only || in_terminal || saver)) {
        return fail("--door runs on the board's caller: give it without --window, --terminal or --screensaver");
    }
    if (!as_door && settings.door.loops != 0) return fail("--loops is the door's: give it with --door (try --help)");

    settings.full_screen = !window_only;

    // The devices to try, in order; the first that opens plays. Only the
    // window can be unavailable (no display), and then the terminal is next.
    const desktop::Device* order[2] = {&window::device, &terminal::device};
    if (as_door) {
        order[0] = &door::device;
        order[1] = nullptr;
    } else if (saver) {
        order[0] = &screensaver::device;
        order[1] = nullptr;
    } else if (in_terminal) {
        order[0] = &terminal::device;
        order[1] = nullptr;
    } else if (window_only) {
        order[1] = nullptr;
    }
    std::string no_display;  // why no window could be opened, when falling back
    for (const desktop::Device* device : order) {
        if (device == nullptr) break;
        std::string error;
        switch (device->open(settings, error)) {
            case desktop::Opened::ok:
                desktop::play(*device, pacing);
            case desktop::Opened::failed:
                return fail(no_display.empty() ? error : "no display for a window (" + no_display + "), and " + error);
            case desktop::Opened::unavailable:
                no_display = error;
                break;
        }
    }
    return fail("cannot open a window: no display (" + no_display +
                "); start it in a desktop session, or set DISPLAY to a running display");
}
