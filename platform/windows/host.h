// platform/windows/host.h - the intro's frame loop on a Win32 device.
//
// bbs-intro.exe and bbs-intro.scr keep the PC in memory (the shared memory
// PC) and hand each frame to one device, an entry of the same shape as
// bbs-intro's on the desktop (platform/desktop/devices.h): show a screen,
// say whether a keystroke waits, take one out, close. Each device's windows
// belong to the thread that calls play(); their messages are handled
// whenever the loop looks at the keyboard and while it waits.
//
// Frames are paced by the shared paced loop (platform/shared/paced_loop.h)
// at the PC mode's 70.086 Hz: times come from QueryPerformanceCounter, and
// between frames the loop sleeps on a high-resolution waitable timer (where
// the system has one; else an ordinary one, with the system's timer at 1 ms)
// while still taking window messages, never on the display's refresh.
#pragma once

#include <cstdint>

namespace win {

struct Device {
    // Shows a 320 x 200 screen of palette indices; colours are 0x00RRGGBB.
    void (*show)(const std::uint8_t* screen, const std::uint32_t* colours);
    // Whether a keystroke (or whatever ends this device's run) waits.
    bool (*key_waiting)();
    // Takes one keystroke out.
    void (*read_key)();
    // Closes the device's windows; safe to call more than once.
    void (*close)();
    int end_status;  // the exit status when the intro ends
};

// Handles every window message that waits for this thread.
void pump_messages();

// Plays the intro on `device` (its windows open) until it ends; the process
// ends inside, after the device's close().
[[noreturn]] void play(const Device& device);

}  // namespace win
