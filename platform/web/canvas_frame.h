// platform/web/canvas_frame.h - the frame as the pages' canvases take it.
//
// The memory PC's display memory, the frame presented last, as 320 x 200
// RGBA words in memory order (red first, alpha opaque): one table look-up a
// pixel, through the colour table as it stands. The page's script puts them
// on its canvas with putImageData.
#pragma once

#include <cstdint>

namespace web {

// The frame's pixels, valid until the next call.
const std::uint32_t* canvas_frame();

}  // namespace web
