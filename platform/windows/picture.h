// platform/windows/picture.h - the 4:3 picture in a window's client area.
//
// A Picture draws the 320 x 200 screen into one window as the SDL window
// does (platform/shared/scaler.h): the largest 4:3 rectangle that
// fits the client area, centred between black bars, the screen enlarged by a
// whole factor without smoothing and then shrunk smoothly, every row of one
// height. It scales into a 32-bit DIB section of the client area's size and
// copies the picture's rectangle to the window (all of it after a change of
// size or an exposure). One Picture per window; not for more than one thread.
#pragma once

#include <windows.h>

#include <cstdint>

#include "platform/shared/scaler.h"

namespace win {

class Picture {
public:
    Picture() = default;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    ~Picture() { release(); }

    // Draws `screen` (palette indices, colours as 0x00RRGGBB) into `window`.
    void draw(HWND window, const std::uint8_t* screen, const std::uint32_t* colours);

    // The whole client area is drawn at the next draw (after WM_PAINT).
    void redraw_all() { all_ = true; }

    void release();

private:
    scaling::Scaler scaler_;
    HDC dc_ = nullptr;            // a memory DC holding bitmap_
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_bitmap_ = nullptr;
    std::uint32_t* bits_ = nullptr;  // top-down rows of width_ pixels
    int width_ = 0, height_ = 0;
    bool all_ = true;
};

}  // namespace win
