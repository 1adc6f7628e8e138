// Where the 4:3 picture goes in an output, and the whole factor it is first
// enlarged by; each size worked out by hand.
#include <gtest/gtest.h>

#include "platform/shared/picture_layout.h"

namespace {

TEST(PictureLayout, CentresTheLargest4By3PictureAndPicksTheFactor) {
    struct Case {
        int width, height;
        scaling::Layout want;
    };
    const Case cases[] = {
        {1280, 720, {160, 0, 960, 720, 4}},    // 720/200 = 3.6: 1280 x 800, shrunk to 960 x 720
        {960, 720, {0, 0, 960, 720, 4}},       // the --window size: no bars
        {1920, 1080, {240, 0, 1440, 1080, 6}}, // 1080/200 = 5.4
        {1024, 768, {0, 0, 1024, 768, 4}},     // 4:3 exactly
        {1600, 1200, {0, 0, 1600, 1200, 6}},   // 1200/200 = 6 at once
        {800, 800, {0, 100, 800, 600, 3}},     // taller than 4:3: bars above and below
        {700, 300, {150, 0, 400, 300, 2}},
        {400, 600, {0, 150, 400, 300, 2}},     // 400/320 = 1.25 across, 300/200 = 1.5 down
        {1366, 768, {171, 0, 1024, 768, 4}},
        {1000, 749, {0, 0, 999, 749, 4}},      // 4/3 of 749 = 998.67, rounded
        {320, 200, {26, 0, 267, 200, 1}},      // 53 columns of bars: 26 left, 27 right
        {0, -5, {0, 0, 1, 1, 1}},              // no size at all
    };
    for (const Case& c : cases) {
        const scaling::Layout l = scaling::picture_layout(c.width, c.height);
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(l.x, c.want.x);
        EXPECT_EQ(l.y, c.want.y);
        EXPECT_EQ(l.width, c.want.width);
        EXPECT_EQ(l.height, c.want.height);
        EXPECT_EQ(l.factor, c.want.factor);
    }
}

}  // namespace
