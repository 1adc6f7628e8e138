// bbs-intro-capture: runs the real frame loop on the headless host and writes
// the screens of chosen frames to files.
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/intro.h"
#include "platform/headless/headless.h"
#include "platform/shared/board_file.h"
#include "platform/shared/plain_text.h"
#include "platform/shared/options.h"
#include "platform/shared/signals.h"
#include "terminal/relief.h"
#include "tools/capture/sink.h"

namespace {

constexpr const char* kUsage =
    "Usage: bbs-intro-capture (--frames N | --loops N) [--first K] [options] OUTPUT\n"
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
    "        frame stored as the rectangle that changed; every other frame,\n"
    "        with delays of 3 and 2 hundredths of a second that keep the\n"
    "        intro's speed in browsers (see --every-frame)\n"
    "  .mkv  the lossless master: FFV1 in RGB, 320 x 200, pixels 5:6 (4:3 on\n"
    "        screen), every frame once at the mode's 25175000/359200 frames a\n"
    "        second (70.086)\n"
    "  .mp4  to share: H.264, yuv420p, 1600 x 1200 (each pixel 5 x 6, crisp),\n"
    "        the same rate, ready for browsers and phones\n"
    "  .ans  ANSI art for an 80 x 25 code page 437 screen in the 16 colours,\n"
    "        as the door draws it for a caller, with a SAUCE record (the\n"
    "        board's name, its first sysop and group, the date); when N > 1\n"
    "        each frame is drawn over the last, its changed cells only\n"
    "  .y4m  raw YUV4MPEG frames (4:4:4, 320 x 200) with the rate and the\n"
    "        5:6 pixels in the header; OUTPUT - writes them to standard output\n"
    "\n"
    "Options:\n"
    "  --frames N     how many frames to write (1 to 100000000)\n"
    "  --loops N      write N whole periods of 1920 frames (27.4 s); a period\n"
    "                 loops seamlessly\n"
    "  --first K      the first frame to write (1 to 100000000, default 1); the\n"
    "                 screens repeat every 1920 frames, so the run starts at the\n"
    "                 same screen within the first 1920, frame (K - 1) mod 1920 + 1\n"
    "  --board FILE   show the board of FILE (see bbs-intro-board new)\n"
    "  --scale S      an MP4 S times 1600 x 1200 (1 to 4, default 1)\n"
    "  --every-frame  a GIF of every frame, delays alternating 1 and 2\n"
    "                 hundredths (GIF's nearest to 70 frames a second; many\n"
    "                 browsers play such a GIF slower)\n"
    "  --relief-only  the screens without their page: the relief alone, as the\n"
    "                 frame loop renders it before the page's text (an .ans\n"
    "                 without its lines)\n"
    "  --ice          an .ans in iCE colours: 16 backgrounds, the blink bit as a\n"
    "                 bright one, as ANSI artists draw them, with SAUCE's iCE\n"
    "                 flag set (for viewers that take them: ansilove -i, a CTerm\n"
    "                 terminal after CSI ? 33 h)\n"
    "  --help         show this text\n"
    "  --version      show the version\n"
    "\n"
    "Each option may be given once; a value follows its option after a space\n"
    "or '=' (--frames 64, --frames=64).\n"
    "\n"
    "Files appear only when they are complete: on any error or interrupt the\n"
    "files that were there stay as they were and nothing else is left. A link\n"
    "at OUTPUT is followed only when it is the invoker's own; a file the invoker\n"
    "may not write is not replaced. On a terminal, standard error shows the\n"
    "progress.\n"
    "Exit status: 0 on success, 1 when writing fails (a closed standard output\n"
    "too), 2 for bad arguments, 128 + the signal when interrupted.\n";

constexpr unsigned long kMaxCount = 100000000;
constexpr unsigned long kMaxScale = 4;

[[noreturn]] void usage_error(const std::string& problem) {
    std::fprintf(stderr, "bbs-intro-capture: %s (try --help)\n", plain_text::of(problem).c_str());
    std::exit(2);
}

unsigned long parse_count(const char* option, const char* text, unsigned long max = kMaxCount) {
    if (text == nullptr) usage_error(std::string(option) + " needs a number");
    unsigned long v = 0;
    if (!options::whole_number(text, max, v)) {
        usage_error(std::string(option) + " must be a whole number from 1 to " + std::to_string(max) + ", not '" +
                    text + "'");
    }
    return v;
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

// One line on standard error, rewritten in place at most ten times a second:
// frames done, frames a second and the time left.
void show_progress(std::uint32_t done, std::uint32_t total) {
    using Clock = std::chrono::steady_clock;
    static Clock::time_point start = Clock::now(), last;
    const Clock::time_point now = Clock::now();
    if (done != total && now - last < std::chrono::milliseconds(100)) return;
    last = now;
    const double seconds = std::chrono::duration<double>(now - start).count();
    const double rate = seconds > 0 ? done / seconds : 0;
    std::fprintf(stderr, "\rbbs-intro-capture: frame %u of %u, %.0f frames/s", done, total, rate);
    if (rate > 0) std::fprintf(stderr, ", %.0f s left", (total - done) / rate);
    std::fputs("\033[K", stderr);
    std::fflush(stderr);
}

void end_progress() { std::fputs("\r\033[K", stderr); }

struct Capture {
    std::uint32_t first;
    std::uint32_t last;
    capture::Sink* sink;
    bool progress;     // standard error is a terminal: show how far it is
    bool relief_only;  // the relief alone, not the screen
    bool started = false;
    bool failed = false;
};

void on_frame(std::uint32_t frame, const std::uint8_t* screen, void* user) {
    auto& c = *static_cast<Capture*>(user);
    if (c.failed) return;
    if (signals::requested() != 0) {  // SIGINT, SIGTERM or SIGHUP: stop at this frame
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
        const bool relief = c.relief_only || c.sink->wants_relief();
        if (!c.failed && !c.sink->frame(relief ? terminal::relief_screen() : screen)) c.failed = true;
        if (c.progress) show_progress(frame - c.first + 1, c.last - c.first + 1);
    }
    if (frame >= c.last || c.failed) headless::press_key();
}

}  // namespace

int main(int argc, char** argv) {
    // SIGPIPE ignored from the start: a reader that goes away is a failed
    // write, said in one line, for --help too.
    signals::install({.note_requests = true, .pipe_errors = true, .size_limit_errors = true});
    unsigned long frames = 0;
    unsigned long loops = 0;
    unsigned long first = 1;
    unsigned long scale = 0;
    bool every_frame = false;
    bool relief_only = false;
    bool ice = false;
    bool board = false;
    // The options that take a number: each may be given once.
    struct Count {
        const char* option;
        unsigned long* value;
        unsigned long max;
        bool seen;
    } counts[] = {{"--frames", &frames, kMaxCount, false},
                  {"--first", &first, kMaxCount, false},
                  {"--loops", &loops, kMaxCount / intro::kScreenPeriod, false},
                  {"--scale", &scale, kMaxScale, false}};
    // The options that take none: each may be given once.
    const struct Flag {
        const char* option;
        bool* value;
    } flags[] = {{"--every-frame", &every_frame}, {"--relief-only", &relief_only}, {"--ice", &ice}};
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") return print(kUsage);
        if (arg == "--version") {
            return print((std::string("bbs-intro-capture " INTRO_VERSION "\n") + options::kCopyright +
                         "License: MIT (the LICENSE file; installed, /usr/share/doc/bbs-intro/copyright).\n"
                         "Linked with FFmpeg's libraries as Debian builds them, which are under the GPL\n"
                         "version 2 or later, the program as a whole is distributed under the GPL\n"
                         "version 2 or later.\n")
                             .c_str());
        }
        const char* value = nullptr;  // of an option that takes one, in either form (options.h)
        Count* count = nullptr;
        for (Count& c : counts) {
            if (options::take(c.option, argc, argv, i, value)) {
                count = &c;
                break;
            }
        }
        const Flag* flag = nullptr;
        for (const Flag& f : flags) {
            if (arg == f.option) flag = &f;
        }
        if (count != nullptr) {
            if (count->seen) usage_error(std::string(count->option) + " may be given only once");
            count->seen = true;
            *count->value = parse_count(count->option, value, count->max);
        } else if (options::take("--board", argc, argv, i, value)) {
            std::string error;
            if (!board_file::take_board_option(value, board, error)) {
                std::fprintf(stderr, "bbs-intro-capture: %s\n", plain_text::of(error).c_str());
                return 2;
            }
        } else if (flag != nullptr) {
            if (*flag->value) usage_error(std::string(flag->option) + " may be given only once");
            *flag->value = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            usage_error("unknown option '" + arg + "'");
        } else if (!output.empty()) {
            usage_error("only one OUTPUT may be given, not also '" + arg + "'");
        } else {
            output = arg;
        }
    }
    if (frames != 0 && loops != 0) usage_error("give --frames or --loops, not both");
    if (loops != 0) frames = loops * intro::kScreenPeriod;
    if (frames == 0) usage_error("--frames N is required");
    if (output.empty()) usage_error("OUTPUT is required");
    const bool mp4 = ends_with(output, ".mp4"), gif = ends_with(output, ".gif");
    if (scale != 0 && !mp4) usage_error("--scale applies to .mp4 only");
    if (every_frame && !gif) usage_error("--every-frame applies to .gif only");
    if (ice && !ends_with(output, ".ans")) usage_error("--ice applies to .ans only");
    if (output == "-" && isatty(STDOUT_FILENO) == 1) {
        usage_error("standard output is a terminal: pipe it into a program, or give a .y4m name");
    }

    std::unique_ptr<capture::Sink> sink;
    if (ends_with(output, ".raw")) {
        sink = capture::make_raw_sink(output);
    } else if (ends_with(output, ".ans")) {
        sink = capture::make_ans_sink(output, {.page = !relief_only, .ice = ice});
    } else if (ends_with(output, ".png")) {
        sink = capture::make_png_sink(output);
    } else if (gif) {
        sink = capture::make_gif_sink(output, every_frame);
    } else if (ends_with(output, ".mkv")) {
        sink = capture::make_video_sink(output, capture::Video::kMaster, 1);
    } else if (mp4) {
        sink = capture::make_video_sink(output, capture::Video::kShare, scale == 0 ? 1 : static_cast<int>(scale));
    } else if (ends_with(output, ".y4m") || output == "-") {
        sink = capture::make_video_sink(output, capture::Video::kFrames, 1);
    } else {
        usage_error("cannot tell the format of '" + output +
                    "': use a .raw, .png, .gif, .ans, .mkv, .mp4 or .y4m name, or - for standard output");
    }

    first = (first - 1) % intro::kScreenPeriod + 1;
    Capture capture{static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(first + frames - 1),
                    sink.get(), isatty(STDERR_FILENO) == 1, relief_only};
    headless::Script script;
    script.on_frame = on_frame;
    script.user = &capture;
    headless::run(script);
    if (capture.progress) end_progress();

    // An interrupt wins whenever it comes: after the last frame, while the
    // rest is written (a video's end can take a second), or while the files
    // are put in place, and then the old files are put back.
    const auto interrupted = [] { return signals::requested() != 0; };
    const bool written = !capture.failed && !interrupted() && sink->finish() && !interrupted() && sink->commit();
    if (interrupted()) {
        sink->abandon();
        std::fputs("bbs-intro-capture: interrupted; nothing written\n", stderr);
        return 128 + signals::requested();
    }
    if (!written) {
        sink->abandon();
        std::fprintf(stderr, "bbs-intro-capture: %s\n", plain_text::of(sink->error()).c_str());
        return 1;
    }
    return 0;
}
