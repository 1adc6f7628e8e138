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

// What the frame loop calls. Builds with INTRO_VECTOR_RELIEF (hosted x86-64)
// define it in platform/hosted/render_relief_x86.cpp, with vector instructions
// chosen for the processor; everywhere else it is render_relief_portable.
void render_relief(FrameBuffer& frame, const HeightMap& heights, const LightMap& light_map,
                   LightPos light1, LightPos light2);

// The portable renderer, plain C++ for every target (DOS, the browser, ...).
void render_relief_portable(FrameBuffer& frame, const HeightMap& heights, const LightMap& light_map,
                            LightPos light1, LightPos light2);

}  // namespace intro
