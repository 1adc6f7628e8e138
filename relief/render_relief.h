// relief/render_relief.h - the bump-lit relief of one frame.
//
// For every inner pixel (columns 1..318 of rows 1..198) the slope of the
// height map, nx = h(o+1) - h(o-1) and ny = h(o+320) - h(o-320), shifts the
// point of each light's spot that the pixel reads:
//
//   dx = c - x, dy = r - 1 - y                  (the light at screen (x, y))
//   I  = LightMap[((128 - |ny - dy|) * 256 + (128 - |nx - dx|)) mod 65536]
//        when dx and dy both lie in -128..128, else 9
//   colour = min((I1 AND F0h) + (I2 >> 4), 253)
//
// A negative column part borrows from the row part and a negative index wraps
// to the end of the table: both are part of the picture. The one-pixel border
// is then set to 0. Every byte of the FrameBuffer is rewritten.
#pragma once

#include "common/types.h"

namespace intro {

void render_relief(FrameBuffer& frame, const HeightMap& heights, const LightMap& light_map,
                   LightPos light1, LightPos light2);

}  // namespace intro
