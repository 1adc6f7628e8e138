// platform/windows/window.h - bbs-intro.exe's window.
//
// Full screen: a borderless window covering the monitor that the program
// starts on (the one holding the foreground window, else the primary one),
// the pointer hidden over it. Windowed: a resizable window with a 960 x 720
// client area. Either way the picture (picture.h) at 4:3 between black bars,
// titled with the board's name. A key press that would put a keystroke into
// the PC's keyboard buffer, or a close request (Alt+F4, the close button),
// is a keystroke; Shift, Ctrl, Alt, the Windows keys and the three lock keys
// alone are not.
#pragma once

#include <string>

#include "platform/windows/host.h"

namespace win::window {

// Opens the window; false with one line in `error` when it cannot.
bool open(bool full_screen, const std::string& title, std::string& error);

extern const paced_loop::Device device;  // ends the run with 1

}  // namespace win::window
