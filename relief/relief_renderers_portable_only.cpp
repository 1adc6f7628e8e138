// The renderer list of builds that have the portable renderer alone (the
// browser, processors other than x86-64 and AArch64, the 16-bit check of
// the core):
// render_relief is render_relief_portable.
#include "relief/render_relief.h"

namespace intro {

std::span<const ReliefRenderer> relief_renderers() {
    static const ReliefRenderer renderers[] = {{"portable", render_relief_portable, true}};
    return renderers;
}

const ReliefRenderer& chosen_relief_renderer() { return relief_renderers()[0]; }

void render_relief(FrameBuffer& frame, const HeightMap& heights, const LightMap& light_map,
                   LightPos light1, LightPos light2) {
    render_relief_portable(frame, heights, light_map, light1, light2);
}

}  // namespace intro
