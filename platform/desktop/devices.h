// platform/desktop/devices.h - the devices bbs-intro can show itself on.
//
// bbs-intro keeps the display memory and the colour table in memory, as the
// PC did, and hands each finished frame to one device: a window (SDL2), the
// terminal it was started from, a window that xscreensaver owns, or the
// caller of a bulletin board that runs it as a door. Each device is one
// entry of the table devices() gives, defined in its own file; a build
// leaves out the window or the screensaver with its options (INTRO_WINDOW,
// INTRO_SCREENSAVER), and with them their libraries. main() (main.cpp)
// takes the entry that an option asks for, or else the entries that play
// by default, in the table's order (the window, then the terminal where no
// display opens); the first that opens plays. An entry holds:
//
//   name     what messages call it ("window")
//   flag     the option that asks for it alone ("--window"); its other
//            options (the screensaver's -root) ask for it too
//   synopsis its options for the usage's line, after the flag
//   plays    for one that plays by default: how, for --help ("full screen");
//            nullptr for one that plays only when asked for
//   needs    what it cannot open without, for --help ("a display"), and
//   hint     what to do when it cannot, once nothing is left to try
//   help     its options' lines of --help
//   open     prepares the device from the command line's settings. ok;
//            unavailable when it cannot exist here (the window without a
//            display), with only why in `error`, so that the next entry
//            may be tried; failed with one line in `error` saying what
//            failed and what to try
//   paced    the device the frame loop shows frames on (paced_loop.h):
//            show, the keyboard (a device without one, the screensaver
//            whose keys are the daemon's, takes its events and says no),
//            close, and end_status, what the process ends with when the
//            intro ends (a key): 1, as the PC's program did; 0 for the
//            door, as boards expect
//
// The frame loop never waits: the host (host.h) calls show() when a frame
// has been presented, for the frames that its frame clock says are to be
// shown, and runs the next pass when it is due.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "terminal/capabilities.h"
#include "terminal/detect.h"
#include "platform/shared/paced_loop.h"

namespace terminal {
struct Mode;  // modes.h
}

namespace screensaver {

// Which window the screensaver draws in.
struct Target {
    enum Kind {
        daemon,  // $XSCREENSAVER_WINDOW, or a window of its own without it
        given,   // the window whose id is `id` (decimal or 0x hex)
        root,    // $XSCREENSAVER_WINDOW, or the root window without it
        own,     // a window of its own
    } kind = daemon;
    const char* id = nullptr;
};

}  // namespace screensaver

namespace door {

// What the door is asked to do (bbs-intro --door).
struct Request {
    const char* drop_file = nullptr;
    unsigned long loops = 0;  // --loops: leave after this many periods; 0: on a key only
};

}  // namespace door

namespace desktop {

// What the command line asked of the devices; each reads its own part.
struct Settings {
    bool full_screen = true;                                   // window: else in a window of its own
    const terminal::Mode* graphics = nullptr;                  // terminal: --terminal-graphics; nullptr: auto
    std::optional<terminal::Charset> charset;                  // terminal and door: --charset; none: auto
    screensaver::Target target;                                // screensaver: which window
    door::Request door;                                        // door: the drop file, --loops
};

enum class Opened { ok, unavailable, failed };

struct Device {
    const char* name;
    const char* flag;
    const char* synopsis;
    const char* plays;
    const char* needs;
    const char* hint;
    std::string (*help)();
    Opened (*open)(const Settings& settings, std::string& error);
    paced_loop::Device paced;
};

// The devices this bbs-intro is built with, in the order they are tried.
std::span<const Device* const> devices();

// printf's text, for the help of an entry.
std::string printed(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace desktop

// The entries, one in each device's file.
namespace window {
extern const desktop::Device device;  // window/window.cpp
}
namespace terminal {
extern const desktop::Device device;  // terminal/terminal.cpp
}
namespace screensaver {
// In a window that xscreensaver (or a test) owns, the root window or a
// window of its own, until it is stopped: a signal or the window's end
// finishes the process inside show() or key_waiting() with status 0.
extern const desktop::Device device;  // screensaver/screensaver.cpp
}
namespace door {
// On the caller of a bulletin board that runs it as a door: a key, the
// caller's time or --loops ends it with status 0, a hang-up quietly.
extern const desktop::Device device;  // platform/door/door.cpp
}
