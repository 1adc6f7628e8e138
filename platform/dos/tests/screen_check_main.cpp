// dos-screen-check SCREENSHOT.png FRAMES.raw [BOARD.toml]: does a screenshot of
// BBSINTRO.COM show the intro? FRAMES.raw holds the headless host's screens
// of frames 1, 2, 3, ... (bbs-intro-capture's raw output). Prints the frames
// that the picture matches and any characters that the ROM font draws
// differently from the host font; exit status 0 when it matches, 1 when not,
// 2 for bad arguments or unreadable files, 3 when the screen is still black.
// BOARD.toml names the board file that the program and the frames show.
#include <cstdio>
#include <vector>

#include "platform/dos/tests/screen_check.h"
#include "platform/shared/board_file.h"

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fputs("usage: dos-screen-check SCREENSHOT.png FRAMES.raw [BOARD.toml]\n", stderr);
        return 2;
    }
    dos_check::Screen shot;
    std::string error;
    if (argc == 4 && !board_file::load(argv[3], error)) {
        std::fprintf(stderr, "dos-screen-check: %s\n", error.c_str());
        return 2;
    }
    if (!dos_check::load_screenshot(argv[1], shot, error)) {
        std::fprintf(stderr, "dos-screen-check: %s\n", error.c_str());
        return 2;
    }
    std::FILE* raw = std::fopen(argv[2], "rb");
    if (raw == nullptr) {
        std::fprintf(stderr, "dos-screen-check: cannot open %s\n", argv[2]);
        return 2;
    }
    dos_check::Matcher matcher(shot);
    std::vector<std::uint8_t> frame(intro::kPixels);
    while (std::fread(frame.data(), 1, frame.size(), raw) == frame.size()) matcher.add_frame(frame.data());
    std::fclose(raw);

    const dos_check::Verdict v = matcher.verdict();
    if (!v.matches) {
        std::fprintf(stderr, "dos-screen-check: %s\n", v.problem.c_str());
        return v.blank ? 3 : 1;
    }
    std::printf("the screenshot matches frames %u and %u row for row\n", v.frame, v.frame + 1);
    if (!v.font_differs.empty()) {
        std::printf("the ROM font draws %zu characters differently from the host font:", v.font_differs.size());
        for (std::uint8_t c : v.font_differs) {
            if (c > 32 && c < 127) {
                std::printf(" '%c' (%u)", c, c);
            } else {
                std::printf(" code %u", c);
            }
        }
        std::printf("\n");
    }
    return 0;
}
