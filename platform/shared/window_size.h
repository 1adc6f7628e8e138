// platform/shared/window_size.h - the window the hosts open where they are
// not full screen (bbs-intro --window, a screensaver's own window, Windows'
// --window): 960 x 720, the 320 x 200 screen at 4:3, 3 x 3.6 window pixels
// to a screen pixel.
#pragma once

namespace window_size {

inline constexpr int kWidth = 960, kHeight = 720;

}  // namespace window_size
