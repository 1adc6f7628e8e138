// platform/desktop/host.h - how bbs-intro drives the intro on its device.
//
// play() runs the frame loop's passes on the chosen device (already opened)
// and paces them by the frame clock (platform/shared/frame_clock.h): frame n
// is due (n - 1) / rate seconds after the first, the device shows the newest
// due frame, and the next pass runs when its frame is due. With `by_display`
// every frame is shown, none passed over, at the mode's 70.086 Hz: none of
// the devices gives a refresh signal to pace them by (the window's surface
// and the screensaver's image are sent at once, the terminal has none).
#pragma once

#include "platform/shared/paced_loop.h"

namespace desktop {

using paced_loop::Pacing;

// The rates --rate accepts, frames a second.
inline constexpr double kMinRate = 1;
inline constexpr double kMaxRate = 1000;

// Reads a --rate value: "display", or a number of frames a second from
// kMinRate to kMaxRate, written as plain decimal digits with an optional
// fraction ("35", "70.086"). False, and `pacing` unchanged, for anything
// else (a sign, an exponent, hex, blanks, inf, nan).
bool parse_rate(const char* text, Pacing& pacing);

// Plays the intro on `device`, opened, until a keystroke ends it; the
// process ends inside, after the device's close().
[[noreturn]] void play(const paced_loop::Device& device, const Pacing& pacing);

}  // namespace desktop
