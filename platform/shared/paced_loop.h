// platform/shared/paced_loop.h - the frame loop of a host with a display of
// its own, paced by the frame clock, and the hooks of its memory PC.
//
// bbs-intro on the desktop and bbs-intro.exe / bbs-intro.scr on Windows run
// the intro the same way, on a Device of one shape; they differ in their
// devices and in their Clock. play() runs the frame loop's passes: when the
// frame loop polls the keyboard, the frame just presented goes to
// device.show if the frame clock (frame_clock.h) says it is to be shown (with
// by_display every frame is, none passed over), and a keystroke that
// device.key_waiting reports fills the memory PC's buffer; between passes it
// waits for the next frame's due time, looking at the keyboard after each
// clock.sleep so that a key ends a slowly paced intro at once. When the intro
// ends, device.close() and the process ends with device.end_status (for the
// intro's own 1) or the code.
//
// A program that links this defines none of the memory PC's hooks itself.
#pragma once

#include <cstdint>

#include "platform/shared/frame_clock.h"

namespace paced_loop {

// What the loop shows frames on. A device may end the process from any of
// these (a signal it notes, its window gone).
struct Device {
    // Shows a 320 x 200 screen of palette indices, each shown as
    // colours[index] (0x00RRGGBB), at once.
    void (*show)(const std::uint8_t* screen, const std::uint32_t* colours);
    // Whether a keystroke (or whatever ends this device's run) waits; it
    // stays until read_key takes exactly one out.
    bool (*key_waiting)();
    void (*read_key)();
    // Gives the device back as it was; safe to call more than once.
    void (*close)();
    int end_status = 1;  // the exit status when the intro ends: 1, as the PC's program
};

// The host's time.
struct Clock {
    double (*now)();  // seconds on a monotonic clock
    // Sleeps up to `seconds` (more than 0); may return sooner (a message,
    // the host's own limit between looks at the keyboard).
    void (*sleep)(double seconds);
};

struct Pacing {
    bool by_display = false;                // every frame shown, none passed over
    double rate = frame_clock::kModeRate;  // frames a second
};

[[noreturn]] void play(const Device& device, const Clock& clock, const Pacing& pacing);

}  // namespace paced_loop
