// bbs-intro-board: a board file to start from, its check, and a DOS program
// that shows it, made without a compiler.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/shared/board_file.h"
#include "platform/shared/plain_text.h"
#include "platform/shared/regular_file.h"
#include "platform/shared/options.h"
#include "platform/shared/signals.h"
#include "text/pages.h"
#include "tools/board/com_image.h"
#include "tools/shared/files.h"

namespace {

constexpr const char* kUsage =
    "Usage: bbs-intro-board new FILE\n"
    "       bbs-intro-board check FILE\n"
    "       bbs-intro-board com FILE OUT.COM [--template BBSINTRO.COM]\n"
    "\n"
    "Makes the intro your board's, with no compiler.\n"
    "\n"
    "  new FILE     write the program's own board as a commented board file\n"
    "               (TOML, UTF-8) to start from; FILE must not exist yet\n"
    "  check FILE   say for every field whether it fits, and show both pages\n"
    "               as they will stand\n"
    "  com FILE OUT.COM\n"
    "               write a DOS program that shows the board of FILE, made\n"
    "               from the BBSINTRO.COM beside this tool, or from the one\n"
    "               of --template PATH (or --template=PATH)\n"
    "\n"
    "The hosts take the same file: bbs-intro --board FILE, bbs-intro-capture\n"
    "--board FILE, scripts/serve-web --board FILE.\n"
    "\n"
    "Exit status: 0 on success, 1 when a file cannot be written, 2 for bad\n"
    "arguments, a board file that does not fit or a template not of ours.\n";

// One line on standard error; whatever it quotes from outside (a path, an
// argument) shows its control characters escaped.
[[noreturn]] void fail(int status, const std::string& line) {
    std::fprintf(stderr, "bbs-intro-board: %s\n", plain_text::of(line).c_str());
    std::exit(status);
}

[[noreturn]] void usage_error(const std::string& problem) { fail(2, problem + " (try --help)"); }

board_file::Board read_board(const std::string& path) {
    board_file::Board board;
    std::vector<board_file::Problem> problems;
    if (!board_file::read_file(path, board, problems)) fail(2, problems.front().line);
    return board;
}

// Writes the whole file or nothing (tools/shared/files.h): fail() ends the
// process past every destructor, so the temporary file is removed, or the
// old file put back, before it is called. An interrupt at any moment leaves
// the file as it was.
void write_whole(const std::string& path, const void* bytes, std::size_t size) {
    files::PendingFile file;
    files::Placement placement;
    std::string error;
    if (!file.open(path, error)) fail(1, error);
    std::fwrite(bytes, 1, size, file.stream());
    files::PendingFile* files[] = {&file};
    const bool written = signals::requested() == 0 && file.close(error) && placement.put(files, error);
    if (signals::requested() != 0) {
        placement.undo();
        file.discard();
        std::fputs("bbs-intro-board: interrupted; nothing written\n", stderr);
        std::exit(128 + signals::requested());
    }
    if (!written) {
        file.discard();
        fail(1, error);
    }
    placement.keep();
}

// Whether `a` and `b` name one file (through links too).
bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

int command_new(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) fail(1, path + " exists already: give a new name, or remove it first");
    const std::string text = board_file::template_text();
    write_whole(path, text.data(), text.size());
    const std::string shown = plain_text::of(path);
    std::printf("bbs-intro-board: wrote %s; edit it, then: bbs-intro-board check %s\n", shown.c_str(), shown.c_str());
    return 0;
}

// The page's records as text, one line per row that carries ink, in row
// order: character k of a line stands in column k, at x = 10 + 8k.
void print_page(int page) {
    const intro::TextPage p = intro::text_page(page);
    std::vector<int> order;
    for (int i = 0; i < p.count; ++i) {
        const std::uint8_t* codes = p.lines[i].bytes + 2;
        const int n = intro::record_length(p.lines[i]);
        if (std::any_of(codes, codes + n, [](std::uint8_t c) { return c != ' '; })) order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return p.lines[a].bytes[1] < p.lines[b].bytes[1]; });
    std::printf("\nPage %d (row: the line's top row; character k stands at x = 10 + 8k)\n", page);
    std::printf("        %s\n", "0         1         2         3         4");
    std::printf("        %s\n", "01234567890123456789012345678901234567890123");
    for (int i : order) {
        const std::uint8_t* codes = p.lines[i].bytes + 2;
        int n = intro::record_length(p.lines[i]);
        while (n > 0 && codes[n - 1] == ' ') --n;
        std::printf("  %3d | %s\n", p.lines[i].bytes[1], board_file::to_utf8(codes, n).c_str());
    }
}

int command_check(const std::string& path) {
    board_file::Board board;
    std::vector<board_file::Problem> problems;
    const bool fits = board_file::read_file(path, board, problems);
    for (const board_file::Problem& p : problems) {
        if (p.field < 0) std::fprintf(stderr, "bbs-intro-board: %s\n", plain_text::of(p.line).c_str());
    }
    if (!fits && std::any_of(problems.begin(), problems.end(), [](const auto& p) { return p.field < 0; })) {
        return 2;
    }
    std::printf("%s: %s\n", plain_text::of(path).c_str(), fits ? "every field fits" : "some fields do not fit");
    for (int f = 0; f < intro::kBoardFieldCount; ++f) {
        const intro::BoardField& field = intro::kBoardFields[f];
        const auto problem = std::find_if(problems.begin(), problems.end(), [&](const auto& p) { return p.field == f; });
        if (problem != problems.end()) {
            std::printf("  %-17s does not fit: %s\n", field.key, plain_text::of(problem->line).c_str());
            continue;
        }
        const board_file::Entry& e = board.fields[f];
        const std::string text = board_file::entry_utf8(board, f);
        const int length = e.given ? e.length : static_cast<int>(board_file::default_entry(f).size());
        std::printf("  %-17s %2d of %2d  \"%s\"%s\n", field.key, length, field.width, text.c_str(),
                    e.given ? "" : "  (left out: the program's own)");
    }
    if (!fits) {
        std::fprintf(stderr, "bbs-intro-board: %s\n", plain_text::of(problems.front().line).c_str());
        return 2;
    }
    board_file::apply(board);
    print_page(1);
    print_page(2);
    return 0;
}

// The BBSINTRO.COM that the build puts beside this program, or that an
// installation keeps in share/bbs-intro/.
std::string template_beside_tool() {
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "BBSINTRO.COM";
    std::string dir(self, static_cast<std::size_t>(n));
    dir = dir.substr(0, dir.rfind('/') + 1);
    struct stat st;
    const std::string installed = dir + "../share/bbs-intro/BBSINTRO.COM";
    if (::stat((dir + "BBSINTRO.COM").c_str(), &st) != 0 && ::stat(installed.c_str(), &st) == 0) return installed;
    return dir + "BBSINTRO.COM";
}

// The template's bytes. A template that is not a regular file (a pipe would
// never end) or that is too large is refused by what it is, before it is
// read.
std::vector<std::uint8_t> read_template(const std::string& path) {
    std::string bytes;
    const regular_file::Result read = regular_file::read(path, board_tool::kMaxComBytes, bytes);
    const auto cannot = [&](const std::string& why) {
        fail(2, path + ": cannot read the template BBSINTRO.COM: " + why + " (give one with --template)");
    };
    switch (read.fault) {
        case regular_file::Fault::none: break;
        case regular_file::Fault::system: cannot(std::strerror(read.error)); break;
        case regular_file::Fault::not_regular: cannot("it is not a regular file"); break;
        case regular_file::Fault::too_large:
            fail(2, board_tool::too_large(path, static_cast<unsigned long long>(read.size)));
            break;
        case regular_file::Fault::grew: fail(2, board_tool::too_large(path, board_tool::kMaxComBytes + 1)); break;
    }
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

int command_com(const std::string& path, const std::string& out_path, std::string template_path) {
    const board_file::Board board = read_board(path);
    if (template_path.empty()) template_path = template_beside_tool();
    if (same_file(out_path, path)) fail(2, out_path + " is the board file itself: give the program another name");
    if (same_file(out_path, template_path)) {
        fail(2, out_path + " is the template BBSINTRO.COM itself: give the program another name");
    }
    const std::vector<std::uint8_t> image = read_template(template_path);
    std::vector<std::uint8_t> out;
    std::string error;
    if (!board_tool::fill_com(image, template_path, board, out, error)) fail(2, error);
    write_whole(out_path, out.data(), out.size());
    std::printf("bbs-intro-board: wrote %s (%zu bytes), the intro of %s\n", plain_text::of(out_path).c_str(),
                out.size(), plain_text::of(path).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // An interrupt is taken where the file is put in place; a write past the
    // file-size limit fails as a full disk's does.
    signals::install({.note_requests = true, .size_limit_errors = true});
    std::vector<std::string> args;
    std::string template_path;
    bool template_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = nullptr;  // of an option that takes one, in either form (options.h)
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--version") {
            std::fputs("bbs-intro-board " INTRO_VERSION "\n", stdout);
            std::fputs(options::kCopyright, stdout);
            std::puts("License: MIT (the LICENSE file; installed, /usr/share/doc/bbs-intro/copyright)");
            return 0;
        }
        if (options::take("--template", argc, argv, i, value)) {
            if (template_given) usage_error("--template may be given only once");
            template_given = true;
            if (value == nullptr || *value == 0) usage_error("--template needs the path of a BBSINTRO.COM");
            template_path = value;
        } else if (arg.size() > 1 && arg[0] == '-') {
            usage_error("unknown option '" + arg + "'");
        } else {
            args.push_back(arg);
        }
    }
    if (args.empty()) usage_error("say what to do: new, check or com");
    const std::string& command = args[0];
    const std::size_t wanted = command == "com" ? 3 : 2;
    if (command != "new" && command != "check" && command != "com") usage_error("unknown command '" + command + "'");
    if (args.size() != wanted) {
        usage_error(command + (command == "com" ? " takes a board file and the OUT.COM to write"
                                                : " takes one board file"));
    }
    if (template_given && command != "com") usage_error("--template goes with com only");
    if (command == "new") return command_new(args[1]);
    if (command == "check") return command_check(args[1]);
    return command_com(args[1], args[2], template_path);
}
