// platform/hosted/render_relief_x86.h - the vector relief renderers of hosted x86-64 builds.
//
// On these builds (INTRO_VECTOR_RELIEF) render_relief, the one the frame loop
// calls, is defined in render_relief_x86.cpp: at its first call it takes the
// widest renderer below that the processor supports (AVX2, else SSE2, which
// every x86-64 has). Each renderer writes exactly the bytes of the rule in
// relief/render_relief.h, for any height map, light map and 16-bit light
// positions. The list is here for the tests and the benchmarks, which run
// every supported renderer.
#pragma once

#include <span>

#include "common/types.h"

namespace intro::x86 {

using RenderRelief = void(FrameBuffer& frame, const HeightMap& heights, const LightMap& light_map,
                          LightPos light1, LightPos light2);

struct ReliefRenderer {
    const char* name;  // "sse2", "avx2"
    RenderRelief* render;
    bool supported;    // this processor (and its OS) runs it
};

// Every renderer of the file, narrowest first.
std::span<const ReliefRenderer> relief_renderers();

// The one that render_relief uses: the widest supported.
const ReliefRenderer& chosen_relief_renderer();

}  // namespace intro::x86
