// The picture each caller gets from its terminal's answers (what the
// answers say is read by terminal::ReplyReader, tested in detect_test.cpp).
#include "platform/desktop/door/answers.h"

#include <gtest/gtest.h>

namespace door {
namespace {

TEST(ChoosePicture, SixelForACTermWithPixelOperationsTextOtherwise) {
    terminal::Answers cterm_pixels;
    cterm_pixels.attributes = cterm_pixels.cterm = cterm_pixels.cterm_attributes = true;
    cterm_pixels.pixel_operations = true;
    terminal::Answers cterm = cterm_pixels;
    cterm.pixel_operations = false;
    terminal::Answers other;
    other.attributes = true;

    // 80 x 25 cells of CTerm's 8 x 16 font: 640 x 400, the screen at 2 x 2.
    const Picture p = choose_picture(cterm_pixels, 80, 25, false);
    EXPECT_EQ(p.kind, Kind::sixel);
    EXPECT_EQ(p.sixel.scale_x, 2);
    EXPECT_EQ(p.sixel.scale_y, 2);
    EXPECT_EQ(p.sixel.left + p.sixel.top + p.sixel.offset_x + p.sixel.offset_y, 0);

    // A screen it says is 1056 x 960 (132 x 60 cells): the (3, 4) step of
    // the ladder, 960 x 800, centred: (1056 - 960) / 2 = 48, (960 - 800) / 2 = 80.
    terminal::Answers large = cterm_pixels;
    large.graphic_width = 1056;
    large.graphic_height = 960;
    const Picture q = choose_picture(large, 132, 60, false);
    EXPECT_EQ(q.kind, Kind::sixel);
    EXPECT_EQ(q.sixel.scale_x, 3);
    EXPECT_EQ(q.sixel.offset_x, 48);
    EXPECT_EQ(q.sixel.scale_y, 4);
    EXPECT_EQ(q.sixel.offset_y, 80);

    // Too few pixels for even 320 x 200: text.
    terminal::Answers small = cterm_pixels;
    small.graphic_width = 300;
    small.graphic_height = 200;
    EXPECT_EQ(choose_picture(small, 40, 12, false).kind, Kind::text);

    const Picture t = choose_picture(cterm, 80, 25, false);
    EXPECT_EQ(t.kind, Kind::text);
    EXPECT_EQ(t.colours, terminal::Colours::true_colour);
    EXPECT_EQ(t.charset, terminal::Charset::cp437);

    for (const terminal::Answers& a : {other, terminal::Answers{}}) {
        const Picture u = choose_picture(a, 80, 25, true);
        EXPECT_EQ(u.kind, Kind::text);
        EXPECT_EQ(u.colours, terminal::Colours::ansi_16);
        EXPECT_EQ(u.charset, terminal::Charset::utf8);
    }
}

}  // namespace
}  // namespace door
