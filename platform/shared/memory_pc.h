// platform/shared/memory_pc.h - a PC in memory, behind the platform functions.
//
// Every hosted program (bbs-intro with its window, terminal, screensaver and
// door; the page; the libretro core; the headless host of the tests and the
// capture tool; the benchmarks) keeps the PC's state in memory, as the PC kept it in its own
// chips: the display memory, the colour table, the 8 x 8 font and the
// keyboard buffer. This file implements the platform functions of
// platform/platform.h over that state, once for all of them:
//
//   set_video_mode   clears the display memory and records the mode
//   set_dac_entry    stores the 6-bit levels (masked with 63) and the same
//                    colour scaled to 8 bits as 0xRRGGBB
//   get_rom_font     the host font (platform/shared/host_font.h)
//   key_waiting      counts the frame just presented, calls
//                    memory_pc::show_frame_and_poll(), then says whether the
//                    keystroke count is above zero
//   read_key         takes one keystroke off the count, then calls
//                    memory_pc::on_read_key()
//   exit_to_dos      calls memory_pc::on_exit(code)
//
// What differs between the programs is what they show and where keys come
// from. Each program defines the three hooks below exactly once; they are
// bound at link time, like the platform functions themselves.
#pragma once

#include <cstdint>

#include "common/types.h"

namespace memory_pc {

// --- The hooks, defined by the program.

// Once per frame, from key_waiting(), after the frame has been presented:
// the moment a host shows the display memory (if its clock says the frame is
// to be shown), takes in its events and press_key()s each keystroke.
void show_frame_and_poll();
// A keystroke has just been taken off the count: a device whose keystrokes
// are bytes (the terminal) takes exactly that keystroke's bytes in.
void on_read_key();
// The intro ends with `code`: put the device back and end the process (or,
// for the headless host and the page, leave the run).
[[noreturn]] void on_exit(std::uint8_t code);

// --- The state, for the hooks and the program.

std::uint8_t* display();              // intro::kPixels bytes, pixel (x, y) at y * intro::kWidth + x
const std::uint8_t* levels();         // 256 x (red, green, blue), 6-bit
const std::uint32_t* colours();       // 256 x 0xRRGGBB, levels scaled to 8 bits
std::uint8_t video_mode();            // the mode last set (text mode before the first)
std::uint64_t frames_presented();     // frames presented so far, counted by key_waiting()

// The keyboard buffer, as a count of keystrokes.
void press_key();
std::uint32_t keys_buffered();

// What the intro asked of the PC so far: the modes set, in order (the first
// kModeLogSize of them), and how often it asked for the font.
inline constexpr int kModeLogSize = 8;
struct Log {
    std::uint8_t modes[kModeLogSize];
    int mode_count;
    std::uint32_t font_queries;
    std::uint32_t keys_read;
};
const Log& log();

// Back to the state of a PC just switched on: display and colour table
// cleared, text mode, no keystroke, no frame presented, an empty log.
void reset();

}  // namespace memory_pc
