// platform/shared/paced_loop.h - the frame loop of a host with a display of
// its own, paced by the frame clock, and the hooks of its memory PC.
//
// bbs-intro on the desktop and bbs-intro.exe / bbs-intro.scr on Windows run
// the intro the same way; they differ in their devices and in how they tell
// the time and sleep. play() runs the frame loop's passes: when the frame
// loop polls the keyboard, the frame just presented goes to host.show if the
// frame clock (frame_clock.h) says it is to be shown (with by_display every
// frame is, none passed over), and a keystroke that host.key_waiting reports
// fills the memory PC's buffer; between passes it waits for the next frame's
// due time, looking at the keyboard after each host.sleep so that a key ends
// a slowly paced intro at once. When the intro ends, host.close() and the
// process ends with host.end_status (for the intro's own 1) or the code.
//
// A program that links this defines none of the memory PC's hooks itself.
#pragma once

#include <cstdint>

namespace paced_loop {

struct Host {
    void (*show)(const std::uint8_t* screen, const std::uint32_t* colours);  // 320 x 200, 0xRRGGBB
    bool (*key_waiting)();  // whether a keystroke waits (it stays)
    void (*read_key)();     // takes exactly one out
    void (*close)();        // gives the device back
    int end_status;         // the exit status when the intro ends
    double (*now)();        // seconds on a monotonic clock
    // Sleeps up to `seconds` (more than 0); may return sooner (a message,
    // the host's own limit between looks at the keyboard).
    void (*sleep)(double seconds);
    double rate;             // frames a second
    bool by_display = false; // every frame shown, none passed over
};

[[noreturn]] void play(const Host& host);

}  // namespace paced_loop
