// platform/windows/host.h - the intro's frame loop on a Win32 device.
//
// bbs-intro.exe and bbs-intro.scr keep the PC in memory (the shared memory
// PC) and hand each frame to one device, of the shape bbs-intro's devices
// on the desktop have (paced_loop::Device, platform/shared/paced_loop.h):
// show a screen, say whether a keystroke waits, take one out, close. Each
// device's windows belong to the thread that calls play(); their messages
// are handled whenever the loop looks at the keyboard and while it waits.
//
// Frames are paced by the shared paced loop at the PC mode's 70.086 Hz:
// times come from QueryPerformanceCounter, and between frames the loop
// sleeps on a high-resolution waitable timer (where the system has one;
// else an ordinary one, with the system's timer at 1 ms) while still taking
// window messages, never on the display's refresh.
#pragma once

#include "platform/shared/paced_loop.h"

namespace win {

// Handles every window message that waits for this thread.
void pump_messages();

// Plays the intro on `device` (its windows open) until it ends; the process
// ends inside, after the device's close().
[[noreturn]] void play(const paced_loop::Device& device);

}  // namespace win
