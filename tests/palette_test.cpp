// The colour table that load_palette writes, checked against entries worked
// out by hand from the rule that driver/palette.h states.
#include <gtest/gtest.h>

#include "driver/palette.h"
#include "platform/headless/headless.h"

namespace {

struct Entry {
    int index, red, green, blue;
};

TEST(Palette, EntriesHoldTheRuleAndTheTwoTextColours) {
    intro::load_palette();
    const std::uint8_t* dac = headless::colour_table();
    const Entry cases[] = {
        {0x00, 0, 0, 0},      // border and unlit pixels
        {0x0F, 0, 0, 60},     // light 2 alone at its strongest: blue
        {0xF0, 60, 60, 0},    // light 1 alone at its strongest: yellow
        {0x11, 4, 4, 4},      // equal levels are greys
        {0x88, 32, 32, 32},
        {0x5A, 20, 20, 40},
        {253, 60, 60, 52},    // the brightest relief colour
        {254, 16, 16, 16},    // text shadow, not the rule's (60, 60, 56)
        {255, 63, 63, 63},    // text face, not the rule's (60, 60, 60)
    };
    for (const Entry& e : cases) {
        SCOPED_TRACE(e.index);
        EXPECT_EQ(dac[3 * e.index], e.red);
        EXPECT_EQ(dac[3 * e.index + 1], e.green);
        EXPECT_EQ(dac[3 * e.index + 2], e.blue);
    }
}

TEST(Palette, OnlyTheTextFaceExceedsLevel60) {
    intro::load_palette();
    const std::uint8_t* dac = headless::colour_table();
    for (int i = 0; i < 3 * 255; ++i) EXPECT_LE(dac[i], 60) << "component " << i;
    EXPECT_EQ(dac[765], 63);
}

}  // namespace
