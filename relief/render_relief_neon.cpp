// The relief renderer of AArch64 builds: relief/vector_relief.h with 16-byte
// vectors, which GCC compiles to NEON (Advanced SIMD, part of every AArch64
// processor, so nothing is asked of the processor at run time), and the
// renderer list of those builds.
#if !defined(__aarch64__)
#error "render_relief_neon.cpp is for AArch64 builds only"
#endif

#include "relief/vector_relief.h"

namespace intro {
namespace {

void render_neon(FrameBuffer& frame, const HeightMap& heights, const LightMap& map, LightPos light1,
                 LightPos light2) {
    vector_relief::render<8>(frame, heights, map, light1, light2);
}

}  // namespace

std::span<const ReliefRenderer> relief_renderers() {
    static const ReliefRenderer renderers[] = {
        {"portable", render_relief_portable, true},
        {"neon", render_neon, true},
    };
    return renderers;
}

const ReliefRenderer& chosen_relief_renderer() { return relief_renderers()[1]; }

void render_relief(FrameBuffer& frame, const HeightMap& heights, const LightMap& light_map,
                   LightPos light1, LightPos light2) {
    render_neon(frame, heights, light_map, light1, light2);
}

}  // namespace intro
