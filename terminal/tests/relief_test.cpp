// The relief alone: what the frame loop rendered before the page, so that
// the text pictures can show it under the frame's large glyphs.
#include <gtest/gtest.h>

#include <cstring>

#include "driver/intro.h"
#include "platform/headless/headless.h"
#include "terminal/relief.h"
#include "tests/reference/render_relief_plain.h"

namespace {

struct Seen {
    int frames = 0;
    int text_pixels = 0;  // of the page, all frames together
    int wrong = 0;        // pixels that differ from the plain rule's relief
    int first_wrong_frame = 0;
};

void check(std::uint32_t frame, const std::uint8_t* display, void* user) {
    auto& seen = *static_cast<Seen*>(user);
    const std::uint8_t* relief = terminal::relief_screen();
    // The plain transcription of the relief rule, for the same lights.
    static intro::FrameBuffer plain;
    const intro::FrameState& state = intro::frame_state();
    reference::render_relief_plain(plain, intro::height_map(), intro::light_map(), state.light1, state.light2);
    for (int y = 0; y < intro::kHeight; ++y) {
        for (int x = 0; x < intro::kWidth; ++x) {
            const std::size_t at = static_cast<std::size_t>(y * intro::kWidth + x);
            // Screen row y is FrameBuffer row y + 1; rows 0 and 199 are black.
            const std::uint8_t want = y == 0 || y == intro::kHeight - 1 ? 0 : plain.pixels[at + intro::kWidth];
            const bool text = display[at] == intro::kTextFace || display[at] == intro::kTextShadow;
            seen.text_pixels += text;
            if (relief[at] != want || (!text && display[at] != want)) {
                if (seen.wrong++ == 0) seen.first_wrong_frame = static_cast<int>(frame);
            }
        }
    }
    ++seen.frames;
}

TEST(Relief, IsTheScreenWithoutItsPageOnEveryFrameOfBothPages) {
    // 130 frames: both pages (page 2 from frame 64), the lights a whole lap.
    Seen seen;
    headless::Script script;
    script.keys_after_frame = {130};
    script.on_frame = check;
    script.user = &seen;
    headless::run(script);
    EXPECT_EQ(seen.frames, 130);
    EXPECT_GT(seen.text_pixels, 130 * 1000) << "the page's pixels, where the relief is not the screen";
    EXPECT_EQ(seen.wrong, 0) << "first in frame " << seen.first_wrong_frame;
}

}  // namespace
