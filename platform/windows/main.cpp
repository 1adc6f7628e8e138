// bbs-intro.exe: the intro full screen on Windows, or in a window.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/shared/board_file.h"
#include "platform/shared/plain_text.h"
#include "platform/shared/options.h"
#include "platform/shared/window_size.h"
#include "platform/windows/console.h"
#include "platform/windows/window.h"

namespace {

// A printf format: %s is the board's name (the loaded board's, after
// --board), then the window's size.
constexpr const char* kUsage =
    "Usage: bbs-intro [--window] [--board FILE]\n"
    "\n"
    "Shows the %s BBS intro full screen until a key is pressed.\n"
    "\n"
    "  --window      play in a resizable %d x %d window instead of full screen\n"
    "  --board FILE  show the board of FILE: a TOML file of the board's fields\n"
    "                (UTF-8), such as name = \"MY BOARD\"\n"
    "  --help        show this text\n"
    "  --version     show the version\n"
    "\n"
    "An option's value follows it after a space or '=': --board=my-board.toml.\n"
    "\n"
    "Exit status: 1 when the intro ends (any key, or closing the window),\n"
    "2 when it cannot start.\n";

int fail(const std::string& line) {
    win::say(win::Stream::error, "bbs-intro: " + plain_text::of(line) + "\n");
    return 2;
}

int print(const std::string& text) {
    if (win::say(win::Stream::output, text)) return 0;
    return fail("cannot write to standard output (Windows error " + std::to_string(GetLastError()) + ")");
}

}  // namespace

int main() {
    std::vector<std::string> args = win::arguments();
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    const int argc = static_cast<int>(argv.size());

    bool window_only = false, board_given = false, help = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = nullptr;
        if (arg == "--help" || arg == "-h" || arg == "/?") {
            help = true;
        } else if (arg == "--version") {
            return print(std::string("bbs-intro " INTRO_VERSION "\n") + options::kCopyright +
                         "License: MIT (the file LICENSE.txt beside this program)\n");
        } else if (arg == "--window") {
            window_only = true;
        } else if (options::take("--board", argc, argv.data(), i, value)) {
            std::string error;
            if (!board_file::take_board_option(value, board_given, error)) return fail(error);
        } else {
            return fail("unknown argument '" + arg + "' (try --help)");
        }
    }
    const std::string name = board_file::entry_utf8(intro::Field::name);
    if (help) {
        std::string usage(std::strlen(kUsage) + name.size() + 8, '\0');
        usage.resize(static_cast<std::size_t>(std::snprintf(usage.data(), usage.size() + 1, kUsage, name.c_str(),
                                                            window_size::kWidth, window_size::kHeight)));
        return print(usage);
    }
    std::string error;
    if (!win::window::open(!window_only, name.empty() ? "bbs-intro" : name, error)) return fail(error);
    win::play(win::window::device);
}
