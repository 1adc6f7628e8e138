// driver/intro.h - the whole life of the intro.
//
// run_intro switches to mode 13h, loads the palette, builds every table and
// runs the frame loop until a keystroke waits; then it takes that one
// keystroke, restores text mode and ends the process with return code 1. It
// never returns.
//
// The three stages are callable on their own, so that a host that owns the
// loop (the browser's) drives the same code one frame at a time:
//
//   intro_start();                  // start-up; the screen stays black
//   while (!intro_frame()) {}       // one pass = one frame, presented
//   intro_finish();                 // read_key, text mode, exit_to_dos(1)
//
// One pass: frame_counter += 1 (8-bit); the lights at entry path_index of
// path 1 and path 2; render_relief; page 2 while bit 6 of frame_counter is
// set, else page 1; present_frame; then, unless a key waits, path_index += 3
// modulo 360. Nothing paces the loop: speed is counted in frames.
#pragma once

#include <cstdint>

#include "common/types.h"

namespace intro {

// What the frame loop decided for the frame it last computed.
struct FrameState {
    std::uint8_t frame_counter;  // 1 in the first frame, wrapping 255 -> 0
    std::uint16_t path_index;    // 0 in the first frame, then +3 modulo 360
    int page;                    // 1 or 2
    LightPos light1;
    LightPos light2;
};

// Frame n shows the same screen as frame n + kScreenPeriod: the lights go
// round in 120 frames (3 of the 360 path entries a frame) and the pages turn
// in 128 (64 each), and 1920 is the least common multiple.
inline constexpr unsigned long kScreenPeriod = 1920;

// The page that a frame with this counter carries: 2 exactly when bit 6 is set.
int page_for(std::uint8_t frame_counter);

void intro_start();
// Computes and presents one frame; true when a keystroke waits and the loop
// must end (path_index is then left as it was).
bool intro_frame();
[[noreturn]] void intro_finish();
[[noreturn]] void run_intro();

// Copies FrameBuffer rows 2..199 to screen rows 1..198 as one block.
void present_frame();

// The next pass computes frame `frame` (1, 2, ...; frame 0 stands for
// 1920): the counter and the place on the light paths that the frames
// before it would have left, so that it shows the screen that frame shows.
// For a host that shows some frames only (the designer page, holding one
// page); the frame loop itself never seeks.
void seek_frame(std::uint32_t frame);

const FrameState& frame_state();
// From the next frame on, each frame's relief (the frame before its page is
// drawn) is also copied to `screen` (kPixels bytes) as present_frame copies
// the frame, rows 1..198; nullptr stops it.
void keep_relief(std::uint8_t* screen);
const FrameBuffer& frame_buffer();
const LightPath& light_path(int path);
const HeightMap& height_map();
const LightMap& light_map();
const GlyphCells& glyph_cells();

}  // namespace intro
