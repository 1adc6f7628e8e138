// bbs-intro-count: a fixed amount of the intro's work, so that the
// instructions it takes can be counted where time cannot be measured
// (scripts/count-instructions: callgrind on x86-64, qemu-aarch64 for arm64).
// It starts the intro, then runs N passes of the frame loop, or N door
// frames in one picture (bench/door_frame.h); the difference of two counts
// over their difference of N is the cost of one frame.
#include <cstdio>
#include <cstring>

#include "bench/door_frame.h"
#include "platform/shared/options.h"

namespace {

constexpr const char* kUsage =
    "Usage: bbs-intro-count frame|door_text_16|door_text_24bit|door_sixel N\n"
    "Starts the intro, then runs N frames (1 to 100000) of the frame loop alone\n"
    "or of the door in that picture, for an 80 x 25 caller.\n";

}  // namespace

int main(int argc, char** argv) {
    unsigned long n = 0;
    if (argc != 3 || !options::whole_number(argv[2], 100000, n)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const char* what = argv[1];
    terminal::Drawing picture;
    if (std::strcmp(what, "door_text_16") == 0) picture = door_frame::text(terminal::Colours::ansi_16);
    else if (std::strcmp(what, "door_text_24bit") == 0) picture = door_frame::text(terminal::Colours::true_colour);
    else if (std::strcmp(what, "door_sixel") == 0) picture = door_frame::sixel();
    else if (std::strcmp(what, "frame") != 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    intro::intro_start();
    std::size_t bytes = 0;
    if (std::strcmp(what, "frame") == 0) {
        for (unsigned long i = 0; i < n; ++i) intro::intro_frame();
    } else {
        door_frame::Caller caller(picture);
        for (unsigned long i = 0; i < n; ++i) bytes += caller.frame().size();
    }
    std::printf("%s: %lu frames, %zu bytes sent\n", what, n, bytes);
    return 0;
}
