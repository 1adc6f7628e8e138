// bbs-intro: the intro full screen in a window, or in the terminal when no
// display can be opened, or as an xscreensaver module.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/desktop/devices.h"
#include "platform/desktop/host.h"
#include "platform/shared/board_file.h"

namespace {

// A printf format: %s is the board's name (the loaded board's, after --board).
constexpr const char* kUsage =
    "Usage: bbs-intro [--window | --terminal] [--rate HZ | --rate display] [--board FILE]\n"
    "                 [--terminal-graphics=MODE]\n"
    "       bbs-intro --screensaver [-root | -window-id ID | -window] [--board FILE]\n"
    "       bbs-intro --door DROPFILE [--board FILE] [--loops N] [--charset=cp437|utf8]\n"
    "\n"
    "Shows the %s BBS intro full screen until a key is pressed.\n"
    "Without a display it plays in the terminal.\n"
    "\n"
    "  --window     play in a resizable 960 x 720 window instead of full screen\n"
    "               (and never in the terminal)\n"
    "  --terminal   play in this terminal\n"
    "  --terminal-graphics=auto|kitty|sixel|blocks\n"
    "               how the terminal shows the picture: auto (the default) asks\n"
    "               the terminal and uses kitty graphics, sixel or half blocks\n"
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
    "  --loops N    as a door, return after N whole periods of 1920 frames\n"
    "               (27.4 s) too; --loops 1 for a logon event\n"
    "  --charset=cp437|utf8\n"
    "               as a door, the characters written: code page 437 (the\n"
    "               default) unless the drop file says UTF-8\n"
    "  --board FILE show the board of FILE (see bbs-intro-board new)\n"
    "  --rate HZ    play HZ frames a second (1 to 1000); the default is 70.086,\n"
    "               the refresh of the PC's 320 x 200 mode, kept on any display\n"
    "               by showing the newest frame due at each of its refreshes\n"
    "  --rate display\n"
    "               every frame shown, none passed over, at 70.086 a second\n"
    "               (no device here gives a refresh signal to go by)\n"
    "  --help       show this text\n"
    "  --version    show the version\n"
    "\n"
    "Exit status: 1 when the intro ends (any key, or closing the window),\n"
    "2 when it cannot start; as a module 0 when it is stopped; as a door 0.\n";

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
    desktop::Settings settings;
    screensaver::Target& target = settings.target;
    desktop::Pacing pacing;
    constexpr char kGraphicsOption[] = "--terminal-graphics=";
    bool help = false;  // shown once every option is read, so that it names the board of --board
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            help = true;
            continue;
        }
        if (arg == "--version") {
            return print("bbs-intro " INTRO_VERSION "\n"
                         "Copyright 2026 The bbs-intro developers\n"
                         "License: MIT (the LICENSE file; installed, /usr/share/doc/bbs-intro/copyright)\n");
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
        } else if (arg == "--rate" || arg.starts_with("--rate=")) {
            const bool joined = arg != "--rate";
            char range[64];
            std::snprintf(range, sizeof range, "frames a second (%g to %g) or 'display'", desktop::kMinRate,
                          desktop::kMaxRate);
            if (!joined && i + 1 == argc) return fail(std::string("--rate needs a value: ") + range);
            const char* value = joined ? argv[i] + 7 : argv[++i];
            if (!desktop::parse_rate(value, pacing)) {
                return fail(std::string("--rate takes ") + range + ", not '" + value + "'");
            }
        } else if (arg == "--door" || arg.starts_with("--door=")) {
            if (arg == "--door" && i + 1 == argc) return fail("--door needs the board's drop file (try --help)");
            settings.door.drop_file = arg == "--door" ? argv[++i] : argv[i] + 7;
        } else if (arg == "--loops" || arg.starts_with("--loops=")) {
            if (arg == "--loops" && i + 1 == argc) return fail("--loops needs a number of periods (try --help)");
            const char* value = arg == "--loops" ? argv[++i] : argv[i] + 8;
            char* end = nullptr;
            errno = 0;
            const unsigned long n = std::strtoul(value, &end, 10);
            if (*value < '0' || *value > '9' || *end != 0 || errno != 0 || n < 1 || n > 1000000) {
                return fail(std::string("--loops takes a whole number from 1 to 1000000, not '") + value + "'");
            }
            settings.door.loops = n;
        } else if (arg == "--charset" || arg.starts_with("--charset=")) {
            if (arg == "--charset" && i + 1 == argc) return fail("--charset needs cp437 or utf8 (try --help)");
            const std::string value = arg == "--charset" ? argv[++i] : argv[i] + 10;
            if (value == "cp437") settings.door.charset = door::Request::Charset::cp437;
            else if (value == "utf8" || value == "utf-8") settings.door.charset = door::Request::Charset::utf8;
            else return fail("--charset takes cp437 or utf8, not '" + value + "'");
        } else if (arg.rfind(kGraphicsOption, 0) == 0) {
            if (!terminal::parse_choice(arg.c_str() + sizeof kGraphicsOption - 1, settings.graphics)) {
                return fail("unknown terminal graphics in '" + arg + "': use auto, kitty, sixel or blocks");
            }
        } else {
            return fail("unknown argument '" + arg + "' (try --help)");
        }
    }
    if (help) {
        const std::string name = board_file::entry_utf8(intro::Field::name);
        std::string usage(std::strlen(kUsage) + name.size(), '\0');
        usage.resize(static_cast<std::size_t>(std::snprintf(usage.data(), usage.size() + 1, kUsage, name.c_str())));
        return print(usage.c_str());
    }
    if (window_only && in_terminal) return fail("--window and --terminal exclude each other: give one (try --help)");
    const bool as_door = settings.door.drop_file != nullptr;
    if (as_door && (window_only || in_terminal || saver)) {
        return fail("--door runs on the board's caller: give it without --window, --terminal or --screensaver");
    }
    if (!as_door && (settings.door.loops != 0 || settings.door.charset != door::Request::Charset::from_drop_file)) {
        return fail("--loops and --charset are the door's: give them with --door (try --help)");
    }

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
