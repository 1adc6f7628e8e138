// platform/dos/tests/screen_check.h - does a DOS screenshot show the intro?
//
// A screenshot of BBSINTRO.COM (taken at any moment, scaled by whole factors
// or not) is compared with the headless host's screens, fed in frame order
// from frame 1; frame 0 is the black screen of the start-up. A screenshot
// that is black all over shows no frame yet and is reported as such. The DOS program does not wait for the refresh, so a picture
// may change frame part-way down: it matches when every screen row equals
// that row of some frame f or of frame f + 1. Colours are compared as the
// 6-bit levels of the intro's colour table, whatever 8-bit scale the
// screenshot used.
//
// Where the machine's ROM font draws a character differently from the host
// font, that character's cells cannot match. Rows that differ only inside the
// cells of some characters still match, and the verdict lists those codes,
// provided each such character shows one and the same face shape wherever it
// stands and that shape is not the host font's (a fault in the text itself
// is thus not taken for a font difference).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/types.h"

namespace dos_check {

// 320 pixels of three 6-bit levels each in every line, 200 * scale lines:
// a display that shows each row on `scale` scan lines may change frame
// between them, so each line is compared on its own with row line / scale.
struct Screen {
    int scale = 1;
    std::vector<std::uint8_t> levels = std::vector<std::uint8_t>(intro::kPixels * 3);
};

// Reads a PNG of 320 x 200 pixels or a whole multiple of it (each pixel
// repeated across its block's columns). False with a one-line reason otherwise.
bool load_screenshot(const std::string& path, Screen& screen, std::string& error);

// The screen that a frame's palette indices give, through the intro's table.
Screen screen_of(const std::uint8_t* indices);

struct Verdict {
    bool matches = false;
    bool blank = false;                      // black all over: no frame shown yet
    std::uint32_t frame = 0;                 // f: rows of frames f and f + 1
    std::vector<std::uint8_t> font_differs;  // codes drawn differently, ascending
    std::string problem;                     // why not, when it does not match
};

class Matcher {
public:
    explicit Matcher(const Screen& shot);
    // The next frame's 64000 palette indices (frame 1 first).
    void add_frame(const std::uint8_t* indices);
    Verdict verdict() const;

private:
    Screen shot_;
    std::uint32_t next_frame_ = 0;
    std::vector<std::uint8_t> previous_, current_;
    std::vector<bool> previous_lines_;
    int best_covered_ = -1;
    std::uint32_t best_frame_ = 0;
    std::vector<std::uint8_t> best_first_, best_second_;
};

}  // namespace dos_check
