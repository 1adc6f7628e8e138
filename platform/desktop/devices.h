// platform/desktop/devices.h - the devices bbs-intro can show itself on.
//
// (The screensaver, a third device, follows below: it shows frames the
// same way but has no keyboard.)
//
// bbs-intro keeps the display memory and the colour table in memory, as the
// PC did, and hands each finished frame to one device: a window (SDL2) or
// the terminal it was started from. Both offer the same plain functions:
//
//   open     prepares the device; on failure `error` holds one line saying
//            what failed and what to try (the window: when there is no
//            display, only why, for the caller to say what to do)
//   show     shows a 320 x 200 screen of palette indices with the colour
//            table as 0xRRGGBB per entry, at once; bbs-intro's host decides
//            by the shared frame clock which frames are shown and when
//   key_waiting / read_key
//            the keyboard buffer: whether a keystroke waits (it stays), and
//            taking exactly one out
//   close    puts the device back as it was; safe to call more than once
//
// The frame loop never waits: the host (host.h) calls show() from
// key_waiting(), after a frame has been presented, for the frames that its
// frame clock says are to be shown, and runs the next pass when it is due.
#pragma once

#include <cstdint>
#include <string>

#include "platform/desktop/terminal/detect.h"

namespace window {

enum class Opened { ok, no_display, failed };

Opened open(bool full_screen, std::string& error);
void show(const std::uint8_t* screen, const std::uint32_t* colours);
bool key_waiting();
void read_key();
void close();

}  // namespace window

namespace terminal {

// `graphics`: what --terminal-graphics asked for (see detect.h).
bool open(Choice graphics, std::string& error);
void show(const std::uint8_t* screen, const std::uint32_t* colours);
bool key_waiting();
void read_key();
void close();

}  // namespace terminal

// The screensaver: the intro in a window that xscreensaver (or a test) owns,
// the root window or a window of its own, until it is stopped. It has no
// keyboard: keys are the daemon's. A signal or the window's end finishes the
// process inside show() with status 0.
namespace screensaver {

struct Target {
    enum Kind {
        daemon,  // $XSCREENSAVER_WINDOW, or a window of its own without it
        given,   // the window whose id is `id` (decimal or 0x hex)
        root,    // $XSCREENSAVER_WINDOW, or the root window without it
        own,     // a window of its own
    } kind = daemon;
    const char* id = nullptr;
};

bool open(const Target& target, std::string& error);
void show(const std::uint8_t* screen, const std::uint32_t* colours);
// Takes the window's events; never a keystroke, since keys are the daemon's.
bool key_waiting();
void close();

}  // namespace screensaver
