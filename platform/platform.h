// platform/platform.h - the PC services that the intro uses, as plain functions.
//
// The core reaches the display, its colour table, the 8 x 8 font and the
// keyboard only through these calls, in this order: set_video_mode(0x13),
// set_dac_entry (the palette), get_rom_font (the glyph cells), then in every
// frame display_memory() and key_waiting(); at the end read_key(),
// set_video_mode(0x03) and exit_to_dos(1).
//
// Each program links exactly one implementation: the DOS program's BIOS and
// VGA ports, or the shared memory PC (platform/shared/memory_pc.h) behind
// bbs-intro (a window, a terminal, the screensaver, a door), the browser
// page, the libretro core, the headless host of the tests and the capture
// tool, and the benchmarks. No result is
// tested by the core: a host that cannot provide a service deals with that
// itself, before or around the intro.
//
// key_waiting() is where a frame becomes visible: the frame loop calls it
// once per frame, right after the frame has been written, so a host with a
// display of its own shows the display memory and takes in its events there.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr std::uint8_t kMode13h = 0x13;   // 320 x 200, 256 colours
inline constexpr std::uint8_t kMode03h = 0x03;   // 80 x 25 text

// Switches the display to `mode`, clearing its memory (mode 13h: all colour 0).
void set_video_mode(std::uint8_t mode);

// Sets colour table entry `index` to 6-bit levels (0..63) of red, green, blue.
void set_dac_entry(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// The current 8 x 8 font: 256 characters of 8 row bytes, bit 7 leftmost.
const std::uint8_t* get_rom_font();

// The 64000 bytes of mode-13h display memory, pixel (x, y) at y*320 + x.
std::uint8_t* display_memory();

// Whether a keystroke waits in the keyboard buffer; it stays there.
bool key_waiting();

// Takes the next keystroke out of the buffer. Called only after key_waiting().
void read_key();

// Ends the process with `code`.
[[noreturn]] void exit_to_dos(std::uint8_t code);

}  // namespace platform
