// platform/desktop/devices.h - the two devices bbs-intro can show itself on.
//
// bbs-intro keeps the display memory and the colour table in memory, as the
// PC did, and hands each finished frame to one device: a window (SDL2) or
// the terminal it was started from. Both offer the same plain functions:
//
//   open     prepares the device; on failure `error` holds one line saying
//            what failed and what to try
//   show     shows a 320 x 200 screen of palette indices with the colour
//            table as 0xRRGGBB per entry, after waiting for the device's
//            next refresh (70 Hz where it gives no refresh signal)
//   key_waiting / read_key
//            the keyboard buffer: whether a keystroke waits (it stays), and
//            taking exactly one out
//   close    puts the device back as it was; safe to call more than once
//
// The frame loop never waits: show() is called from key_waiting(), once per
// frame, after the frame has been presented.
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
