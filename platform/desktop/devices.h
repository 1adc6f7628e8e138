// platform/desktop/devices.h - the two devices bbs-intro can show itself on.
//
// bbs-intro keeps the display memory and the colour table in memory, as the
// PC did, and hands each finished frame to one device: a window (SDL2) or
// the terminal it was started from. Both offer the same plain functions:
//
//   open     prepares the device; on failure `error` holds one line saying
//            what failed and what to try
//   show     shows a 320 x 200 screen of palette indices with the colour
//            table as 0xRRGGBB per entry, at once (a window whose renderer
//            syncs to the display returns after its next refresh)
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

namespace window {

enum class Opened { ok, no_display, failed };

Opened open(bool full_screen, std::string& error);
void show(const std::uint8_t* screen, const std::uint32_t* colours);
// Whether show() waits for the display's refresh: the renderer syncs to it
// and its presents have not been seen to come back at once.
bool waits_for_refresh();
bool key_waiting();
void read_key();
void close();

}  // namespace window

namespace terminal {

bool open(std::string& error);
void show(const std::uint8_t* screen, const std::uint32_t* colours);
bool key_waiting();
void read_key();
void close();

}  // namespace terminal
