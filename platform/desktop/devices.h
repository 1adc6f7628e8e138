// platform/desktop/devices.h - the devices bbs-intro can show itself on.
//
// bbs-intro keeps the display memory and the colour table in memory, as the
// PC did, and hands each finished frame to one device: a window (SDL2), the
// terminal it was started from, a window that xscreensaver owns, or the
// caller of a bulletin board that runs it as a door. Each device is one
// entry of this interface, defined in its own file and declared at the end
// of this one; main() (main.cpp) picks the entries to try, in order (the
// window, then the terminal where no display opens; the screensaver or the
// door alone), and the first that opens plays:
//
//   name     what messages call it ("window")
//   open     prepares the device from the command line's settings. ok;
//            unavailable when it cannot exist here (the window without a
//            display), with only why in `error`, so that the next entry
//            may be tried; failed with one line in `error` saying what
//            failed and what to try
//   show     shows a 320 x 200 screen of palette indices with the colour
//            table as 0xRRGGBB per entry, at once; bbs-intro's host decides
//            by the shared frame clock which frames are shown and when
//   key_waiting / read_key
//            the keyboard: whether a keystroke waits (it stays), and taking
//            exactly one out. A device without a keyboard (the screensaver,
//            whose keys are the daemon's) takes its events and says no
//   close    puts the device back as it was; safe to call more than once
//   end_status  what the process ends with when the intro ends (a key):
//            1, as the PC's program did; 0 for the door, as boards expect
//
// The frame loop never waits: the host (host.h) calls show() when a frame
// has been presented, for the frames that its frame clock says are to be
// shown, and runs the next pass when it is due. A device may end the process
// from any of these (a signal it notes, its window gone).
#pragma once

#include <cstdint>
#include <string>

#include "terminal/capabilities.h"
#include "terminal/detect.h"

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
    bool full_screen = true;                                   // window: else 960 x 720
    const terminal::Mode* graphics = nullptr;                  // terminal: --terminal-graphics; nullptr: auto
    std::optional<terminal::Charset> charset;                  // terminal and door: --charset; none: auto
    screensaver::Target target;                                // screensaver: which window
    door::Request door;                                        // door: the drop file, --loops
};

enum class Opened { ok, unavailable, failed };

struct Device {
    const char* name;
    Opened (*open)(const Settings& settings, std::string& error);
    void (*show)(const std::uint8_t* screen, const std::uint32_t* colours);
    bool (*key_waiting)();
    void (*read_key)();
    void (*close)();
    int end_status = 1;  // the exit status when the intro ends
};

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
extern const desktop::Device device;  // door/door.cpp
}
