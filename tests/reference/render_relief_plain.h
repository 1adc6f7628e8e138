// tests/reference/render_relief_plain.h - the relief rule, transcribed plainly.
//
// Every step as relief/render_relief.h states it, with the widths it gives:
// 16-bit offsets and slopes, the window test on signed 16-bit values, the
// index reduced modulo 65536. Nothing is carried from pixel to pixel. It is the oracle that
// the renderer used by the intro is compared with, and the baseline of the
// benchmarks.
#pragma once

#include "common/types.h"

namespace reference {

void render_relief_plain(intro::FrameBuffer& frame, const intro::HeightMap& heights,
                         const intro::LightMap& light_map, intro::LightPos light1,
                         intro::LightPos light2);

}  // namespace reference
