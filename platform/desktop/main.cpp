// bbs-intro: the intro full screen in a window, or in the terminal when no
// display can be opened, as an xscreensaver module, or as a door of a
// bulletin board for its caller. The device is the table's entry that an
// option asks for, or the first of those that play by default that opens
// (devices.h).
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

namespace {

// The options of every device, after theirs: a printf format of the range
// of --rate and the mode's rate twice.
constexpr const char* kCommonHelp =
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

// The help: the usage's lines, what it does, and the options, each
// device's from its entry in the table's order.
std::string usage() {
    const auto table = desktop::devices();
    std::string defaults, more, lines, does, options;
    const desktop::Device* before = nullptr;
    for (const desktop::Device* d : table) {
        options += d->help();
        if (d->plays == nullptr) {
            lines += std::string("       bbs-intro ") + d->flag + " " + d->synopsis + "\n";
            continue;
        }
        defaults += (defaults.empty() ? "" : " | ") + std::string(d->flag);
        if (*d->synopsis != 0) more += std::string("                 ") + d->synopsis + "\n";
        if (before == nullptr) {
            does = "Shows the " + board_file::entry_utf8(intro::Field::name) + " BBS intro " + d->plays +
                   " until a key is pressed.\n";
        } else if (before->needs != nullptr) {
            does += std::string("Without ") + before->needs + " it plays " + d->plays + ".\n";
        }
        before = d;
    }
    return "Usage: bbs-intro [" + defaults + "] [--rate HZ | --rate display] [--board FILE]\n" + more + lines +
           "\n" + does + "\n" + options +
           desktop::printed(kCommonHelp, desktop::kMinRate, desktop::kMaxRate, frame_clock::kModeRate,
                            frame_clock::kModeRate);
}

// The entry whose flag is `flag`; nullptr when this build has none.
const desktop::Device* device_of(const char* flag) {
    for (const desktop::Device* d : desktop::devices()) {
        if (std::strcmp(d->flag, flag) == 0) return d;
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    desktop::Settings settings;
    screensaver::Target& target = settings.target;
    desktop::Pacing pacing;
    // The device an option asked for (nullptr: the defaults), the option as
    // given, and the first refusal of an option's device: two devices, or
    // one this build is without.
    const desktop::Device* asked = nullptr;
    std::string asked_by, refused;
    const auto ask = [&](const char* flag, const std::string& given) {
        const desktop::Device* d = device_of(flag);
        if (!refused.empty()) return;
        if (d == nullptr) {
            refused = given + ": this bbs-intro is built without the " + std::string(flag + 2) + " (try --help)";
        } else if (asked != nullptr && asked != d) {
            refused = asked_by + " and " + given + " exclude each other: give one (try --help)";
        } else if (asked == nullptr) {
            asked = d;
            asked_by = given;
        }
    };
    // The daemon starts its modules with $XSCREENSAVER_WINDOW set.
    if (argc == 1 && std::getenv("XSCREENSAVER_WINDOW") != nullptr && device_of("--screensaver") != nullptr) {
        ask("--screensaver", "--screensaver");
    }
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
        if (arg == "--window" || arg == "--terminal" || arg == "--screensaver") {
            ask(arg.c_str(), arg);
        } else if (arg == "-root" || arg == "--root") {
            ask("--screensaver", arg);
            target.kind = screensaver::Target::root;
        } else if (options::take("-window-id", argc, argv, i, value) ||
                   options::take("--window-id", argc, argv, i, value)) {
            if (value == nullptr) return fail(arg + " needs a window id, such as 0x2a00007 (try --help)");
            ask("--screensaver", arg);
            target = {screensaver::Target::given, value};
        } else if (arg == "-window") {
            ask("--screensaver", arg);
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
            ask("--door", "--door");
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
    if (!refused.empty()) return fail(refused);
    if (settings.door.loops != 0 && asked != device_of("--door")) {
        return fail("--loops is the door's: give it with --door (try --help)");
    }
    // The window asked for is one of its own; by default it is full screen.
    settings.full_screen = asked == nullptr;

    // The device asked for, or those that play by default in the table's
    // order; the first that opens plays. One that is unavailable here (the
    // window without a display) gives the next its turn.
    std::string unavailable;  // why the last one tried could not open
    const desktop::Device* last = nullptr;
    for (const desktop::Device* device : desktop::devices()) {
        if (asked != nullptr ? device != asked : device->plays == nullptr) continue;
        std::string error;
        switch (device->open(settings, error)) {
            case desktop::Opened::ok:
                desktop::play(device->paced, pacing);
            case desktop::Opened::failed:
                return fail(unavailable.empty() ? error : unavailable + ", and " + error);
            case desktop::Opened::unavailable:
                unavailable = error;
                last = device;
                break;
        }
    }
    return fail(last != nullptr && last->hint != nullptr ? unavailable + "; " + last->hint : unavailable);
}
