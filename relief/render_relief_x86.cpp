// The relief renderers of hosted x86-64 builds, SSE2 (the x86-64 baseline)
// and AVX2, both relief/vector_relief.h compiled for their width, and the
// renderer list of those builds: render_relief takes AVX2 where the processor
// has it.
#if !defined(__x86_64__)
#error "render_relief_x86.cpp is for x86-64 builds only"
#endif

#include "relief/vector_relief.h"

#pragma GCC diagnostic ignored "-Wpsabi"

namespace intro {
namespace {

void render_sse2(FrameBuffer& frame, const HeightMap& heights, const LightMap& map, LightPos light1,
                 LightPos light2) {
    vector_relief::render<8>(frame, heights, map, light1, light2);
}

[[gnu::target("avx2")]] void render_avx2(FrameBuffer& frame, const HeightMap& heights,
                                         const LightMap& map, LightPos light1, LightPos light2) {
    vector_relief::render<16>(frame, heights, map, light1, light2);
}

}  // namespace

std::span<const ReliefRenderer> relief_renderers() {
    static const ReliefRenderer renderers[] = {
        {"portable", render_relief_portable, true},
        {"sse2", render_sse2, true},
        {"avx2", render_avx2, __builtin_cpu_supports("avx2") != 0},
    };
    return renderers;
}

const ReliefRenderer& chosen_relief_renderer() {
    static const ReliefRenderer& chosen = [] () -> const ReliefRenderer& {
        const auto all = relief_renderers();
        for (std::size_t i = all.size(); i-- > 1;) {
            if (all[i].supported) return all[i];
        }
        return all[0];
    }();
    return chosen;
}

void render_relief(FrameBuffer& frame, const HeightMap& heights, const LightMap& light_map,
                   LightPos light1, LightPos light2) {
    chosen_relief_renderer().render(frame, heights, light_map, light1, light2);
}

}  // namespace intro
