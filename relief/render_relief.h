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
// nx, ny, dx and dy are signed 16-bit values (a light far off the screen
// never wraps back into the window), the window test compares them signed,
// and the row and column parts are used as they are, neither clamped nor
// masked: a negative column part borrows from the row part and a negative
// index wraps to the end of the table. Both are part of the picture. The one-pixel border
// is then set to 0. Every byte of the FrameBuffer is rewritten.
#pragma once

#include <span>

#include "common/types.h"

namespace intro {

// What the frame loop calls: the widest renderer of this build that the
// processor supports. Every build has the portable renderer
// (relief/render_relief_portable.cpp); which others it has, and its renderer
// list, are chosen at link time: relief/render_relief_x86.cpp on hosted
// x86-64 (SSE2 and AVX2), relief/render_relief_neon.cpp on AArch64 (NEON),
// platform/dos/render_relief_dos.cpp for DOS, else
// relief/relief_renderers_portable_only.cpp (the portable renderer alone).
void render_relief(FrameBuffer& frame, const HeightMap& heights, const LightMap& light_map,
                   LightPos light1, LightPos light2);

// The portable renderer, plain C++ for every target (DOS, the browser, ...).
void render_relief_portable(FrameBuffer& frame, const HeightMap& heights, const LightMap& light_map,
                            LightPos light1, LightPos light2);

// Sets the one-pixel border of the frame to black, as every renderer ends.
void clear_border(FrameBuffer& frame);

using RenderRelief = void(FrameBuffer& frame, const HeightMap& heights, const LightMap& light_map,
                          LightPos light1, LightPos light2);

struct ReliefRenderer {
    const char* name;  // "portable", "sse2", "avx2", "neon"
    RenderRelief* render;
    bool supported;    // this processor (and its OS) runs it
};

// Every renderer of this build, the portable one first, then narrowest
// first; each writes exactly the bytes of the rule above. For the tests and
// the benchmarks, which run every supported one.
std::span<const ReliefRenderer> relief_renderers();

// The one that render_relief uses: the last supported one of the list.
const ReliefRenderer& chosen_relief_renderer();

}  // namespace intro
