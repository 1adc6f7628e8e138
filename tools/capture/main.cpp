// bbs-intro-capture: runs the real frame loop on the headless host and writes
// the screens of chosen frames to files.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/headless/headless.h"
#include "platform/shared/board_file.h"
#include "tools/capture/sink.h"

namespace {

constexpr const char* kUsage =
    "Usage: bbs-intro-capture --frames N [--first K] [--board FILE] OUTPUT\n"
    "\n"
    "Runs the intro's frame loop without a display and writes the screens of\n"
    "frames K to K+N-1 (K defaults to 1, the first frame). Each screen is the\n"
    "display memory after that frame was presented: 320 x 200 palette indices.\n"
    "\n"
    "OUTPUT decides the format by its extension:\n"
    "  .raw  all screens back to back, 64000 bytes each, screen row 0 first\n"
    "  .png  an indexed PNG with the intro's colour table; when N > 1 one file\n"
    "        per frame, named OUTPUT-0001.png, OUTPUT-0002.png, ... (more digits\n"
    "        when N has more than four, so that the names sort in frame order)\n"
    "  .gif  one looping animated GIF with the intro's colour table, each\n"
    "        frame stored as the rectangle that changed, delays alternating\n"
    "        1 and 2 hundredths of a second (GIF's nearest to 70 frames a second)\n"
    "\n"
    "Options:\n"
    "  --frames N   how many frames to write (1 to 100000000)\n"
    "  --first K    the first frame to write (1 to 100000000, default 1); the\n"
    "               screens repeat every 1920 frames, so the run starts at the\n"
    "               same screen within the first 1920, frame (K - 1) mod 1920 + 1\n"
    "  --board FILE show the board of FILE (see bbs-intro-board new)\n"
    "  --help       show this text\n"
    "  --version    show the version\n"
    "\n"
    "Files appear only when they are complete: on any error nothing is left\n"
    "behind. On a terminal, standard error shows the progress. Exit status:\n"
    "0 on success, 1 when writing fails, 2 for bad arguments.\n";

constexpr unsigned long kMaxCount = 100000000;

// Frame n shows the same screen as frame n + 1920: its lights go round in 120
// frames and its pages in 128.
constexpr unsigned long kPeriod = 1920;

volatile std::sig_atomic_t g_interrupted = 0;

void on_signal(int sig) { g_interrupted = sig; }

[[noreturn]] void usage_error(const std::string& problem) {
    std::fprintf(stderr, "bbs-intro-capture: %s (try --help)\n", problem.c_str());
    std::exit(2);
}

unsigned long parse_count(const char* option, const char* text) {
    if (text == nullptr) usage_error(std::string(option) + " needs a number");
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    if (*text < '0' || *text > '9' || *end != 0 || errno != 0 || v < 1 || v > kMaxCount) {
        usage_error(std::string(option) + " must be a whole number from 1 to 100000000, not '" + text +
                    "'");
    }
    return static_cast<unsigned long>(v);
}

// --help and --version: a text that did not reach standard output is an error.
int print(const char* text) {
    if (std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0) return 0;
    std::fprintf(stderr, "bbs-intro-capture: cannot write to standard output: %s\n", std::strerror(errno));
    return 1;
}

bool ends_with(const std::string& s, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    return s.size() > n && s.compare(s.size() - n, n, suffix) == 0;
}

// One line on standard error, rewritten in place at most ten times a second.
void show_progress(std::uint32_t done, std::uint32_t total) {
    using Clock = std::chrono::steady_clock;
    static Clock::time_point last;
    const Clock::time_point now = Clock::now();
    if (done != total && now - last < std::chrono::milliseconds(100)) return;
    last = now;
    std::fprintf(stderr, "\rbbs-intro-capture: frame %u of %u", done, total);
    std::fflush(stderr);
}

void end_progress() { std::fputs("\r\033[K", stderr); }

struct Capture {
    std::uint32_t first;
    std::uint32_t last;
    capture::Sink* sink;
    bool progress;  // standard error is a terminal: show how far it is
    bool started = false;
    bool failed = false;
};

void on_frame(std::uint32_t frame, const std::uint8_t* screen, void* user) {
    auto& c = *static_cast<Capture*>(user);
    if (c.failed) return;
    if (g_interrupted != 0) {
        c.failed = true;
        headless::press_key();
        return;
    }
    if (frame < c.first && c.progress) show_progress(0, c.last - c.first + 1);
    if (frame >= c.first && frame <= c.last) {
        if (!c.started) {
            c.started = true;
            if (!c.sink->begin(headless::colour_table(), c.last - c.first + 1)) c.failed = true;
        }
        if (!c.failed && !c.sink->frame(screen)) c.failed = true;
        if (c.progress) show_progress(frame - c.first + 1, c.last - c.first + 1);
    }
    if (frame >= c.last || c.failed) headless::press_key();
}

}  // namespace

int main(int argc, char** argv) {
    unsigned long frames = 0;
    unsigned long first = 1;
    bool frames_seen = false, first_seen = false;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") return print(kUsage);
        if (arg == "--version") return print("bbs-intro-capture " INTRO_VERSION "\n");
        const bool is_frames = arg == "--frames" || arg.rfind("--frames=", 0) == 0;
        if (is_frames || arg == "--first" || arg.rfind("--first=", 0) == 0) {
            const char* option = is_frames ? "--frames" : "--first";
            const std::size_t length = std::strlen(option);
            const char* value = arg.size() > length ? arg.c_str() + length + 1
                                : i + 1 < argc      ? argv[++i]
                                                    : nullptr;
            bool& seen = is_frames ? frames_seen : first_seen;
            if (seen) usage_error(std::string(option) + " may be given only once");
            seen = true;
            (is_frames ? frames : first) = parse_count(option, value);
        } else if (arg == "--board") {
            std::string error;
            if (i + 1 >= argc) usage_error("--board needs a board file");
            if (!board_file::load(argv[++i], error)) {
                std::fprintf(stderr, "bbs-intro-capture: %s (see bbs-intro-board check)\n", error.c_str());
                return 2;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            usage_error("unknown option '" + arg + "'");
        } else if (!output.empty()) {
            usage_error("only one OUTPUT may be given, not also '" + arg + "'");
        } else {
            output = arg;
        }
    }
    if (frames == 0) usage_error("--frames N is required");
    if (output.empty()) usage_error("OUTPUT is required");

    std::unique_ptr<capture::Sink> sink;
    if (ends_with(output, ".raw")) {
        sink = capture::make_raw_sink(output);
    } else if (ends_with(output, ".png")) {
        sink = capture::make_png_sink(output);
    } else if (ends_with(output, ".gif")) {
        sink = capture::make_gif_sink(output);
    } else {
        usage_error("cannot tell the format of '" + output + "': use a .raw, .png or .gif name");
    }

    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    std::signal(SIGHUP, on_signal);

    first = (first - 1) % kPeriod + 1;
    Capture capture{static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(first + frames - 1),
                    sink.get(), isatty(STDERR_FILENO) == 1};
    headless::Script script;
    script.on_frame = on_frame;
    script.user = &capture;
    headless::run(script);
    if (capture.progress) end_progress();

    if (g_interrupted != 0) {
        sink->abandon();
        std::fputs("bbs-intro-capture: interrupted; nothing written\n", stderr);
        return 128 + g_interrupted;
    }
    if (capture.failed || !sink->commit()) {
        sink->abandon();
        std::fprintf(stderr, "bbs-intro-capture: %s\n", sink->error().c_str());
        return 1;
    }
    return 0;
}
