// The frame loop driven one pass at a time by a host that owns the loop, as
// the browser's do: a seek puts the next pass on the frame it names, with
// the counter, lights, page and screen of the run that got there frame by
// frame, past the counter's wrap and past the screen's period (frame 1921
// is frame 1, frame 0 stands for 1920). This program is its own host: the
// memory PC's hooks do nothing, and no key is ever pressed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "driver/intro.h"
#include "platform/shared/memory_pc.h"

namespace memory_pc {
void show_frame_and_poll() {}
void on_read_key() {}
void on_exit(std::uint8_t) { std::abort(); }
}  // namespace memory_pc

namespace {

using Screen = std::vector<std::uint8_t>;

Screen pass() {
    EXPECT_FALSE(intro::intro_frame());
    const std::uint8_t* d = memory_pc::display();
    return Screen(d, d + intro::kPixels);
}

TEST(Seek, TheNextPassIsTheFrameNamed) {
    intro::intro_start();
    std::vector<Screen> straight(1923);  // [n]: frame n
    for (int n = 1; n <= 1922; ++n) straight[n] = pass();
    ASSERT_EQ(straight[1921], straight[1]);  // the period, as the frame loop's own test has it

    struct Case {
        std::uint32_t to, same_as;  // frames to, to + 1 show frames same_as, same_as + 1
    };
    for (const Case c : {Case{1300, 1300}, {5, 5}, {1921, 1}, {3220, 1300}, {0, 1920}, {256, 256}, {65, 65}}) {
        intro::seek_frame(c.to);
        for (std::uint32_t i = 0; i < 2; ++i) {
            const std::uint32_t n = c.same_as + i;
            const Screen screen = pass();
            const intro::FrameState& got = intro::frame_state();
            SCOPED_TRACE(testing::Message() << "seek to " << c.to << ", pass " << i);
            EXPECT_EQ(got.frame_counter, n % 256);
            EXPECT_EQ(got.path_index, 3 * (n - 1) % 360);
            EXPECT_EQ(got.page, n % 128 >= 64 ? 2 : 1);
            EXPECT_TRUE(screen == straight[n]);
        }
    }
}

}  // namespace
