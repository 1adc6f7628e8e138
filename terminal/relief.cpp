#include "terminal/relief.h"

#include <cstring>

#include "driver/intro.h"
#include "relief/render_relief.h"

namespace terminal {

const std::uint8_t* relief_screen() {
    static std::uint8_t screen[intro::kPixels];  // rows 0 and 199 stay black, as the display's
    static bool kept = false;
    if (!kept) {
        // The first time, the frame just presented is rendered again from its
        // lights; from then on the frame loop copies each frame's relief.
        static intro::FrameBuffer frame;
        const intro::FrameState& state = intro::frame_state();
        intro::render_relief(frame, intro::height_map(), intro::light_map(), state.light1, state.light2);
        // As present_frame: FrameBuffer rows 2..199 on screen rows 1..198.
        std::memcpy(screen + intro::kWidth, frame.pixels + 2 * intro::kWidth, 198 * intro::kWidth);
        intro::keep_relief(screen);
        kept = true;
    }
    return screen;
}

}  // namespace terminal
