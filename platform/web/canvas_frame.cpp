#include "platform/web/canvas_frame.h"

#include "common/types.h"
#include "platform/shared/memory_pc.h"

namespace web {
namespace {

std::uint32_t g_rgba_colours[256];
std::uint32_t g_rgba[intro::kPixels];

}  // namespace

const std::uint32_t* canvas_frame() {
    const std::uint32_t* rgb = memory_pc::colours();
    for (int i = 0; i < 256; ++i) {
        const std::uint32_t c = rgb[i];
        g_rgba_colours[i] = (c >> 16 & 0xFF) | (c & 0xFF00) | (c & 0xFF) << 16 | 0xFF000000u;
    }
    const std::uint8_t* screen = memory_pc::display();
    for (std::size_t i = 0; i < intro::kPixels; ++i) g_rgba[i] = g_rgba_colours[screen[i]];
    return g_rgba;
}

}  // namespace web
