// platform/headless/headless.h - the intro in memory, for tests and capture.
//
// This host keeps the display memory and the colour table in arrays, feeds
// the keyboard from a script and reports how the process ended instead of
// ending it. run() drives the real run_intro from start to exit_to_dos and
// returns; it can run any number of times in one process.
//
// Keystrokes: each entry of `keys_after_frame`, in any order, is one
// keystroke that enters the keyboard buffer once that many frames have been
// presented (0: before start-up). The loop polls after every frame, so a keystroke after frame N
// ends the run with N frames shown, and one before start-up with one frame.
// on_frame sees the display after every present_frame, before the poll, and
// may add a keystroke with press_key().
#pragma once

#include <cstdint>
#include <vector>

namespace headless {

using FrameCallback = void (*)(std::uint32_t frame, const std::uint8_t* display, void* user);

struct Script {
    std::vector<std::uint32_t> keys_after_frame;
    FrameCallback on_frame = nullptr;
    void* user = nullptr;
};

struct Result {
    int exit_code = -1;
    std::uint32_t frames = 0;     // frames presented
    std::uint32_t keys_read = 0;  // keystrokes taken out of the buffer
    std::uint32_t keys_left = 0;  // keystrokes still in the buffer at the end
    std::vector<std::uint8_t> modes;  // every video mode set, in order
    std::uint32_t font_queries = 0;
};

Result run(const Script& script);

// Puts one keystroke into the buffer now (for on_frame).
void press_key();

// The display memory (64000 bytes) and the colour table (256 x RGB, 6-bit).
const std::uint8_t* display();
const std::uint8_t* colour_table();

}  // namespace headless
