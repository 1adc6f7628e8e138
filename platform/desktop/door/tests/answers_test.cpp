// The picture each caller gets from its terminal's answers (what the
// answers say is read by terminal::ReplyReader, tested in detect_test.cpp).
#include "platform/desktop/door/answers.h"

#include <gtest/gtest.h>

namespace door {
namespace {

// The layout the sixel mode makes of a drawing's area.
terminal::SixelLayout sixel_layout_of(const terminal::Drawing& d) {
    terminal::SixelLayout layout;
    EXPECT_TRUE(terminal::fit_sixel(d.area.cols, d.area.rows, d.area.cell_width, d.area.cell_height, layout,
                                    d.area.sixel));
    return layout;
}

TEST(ChoosePicture, SixelForACTermWithPixelOperationsTextOtherwise) {
    terminal::Answers cterm_pixels;
    cterm_pixels.attributes = cterm_pixels.cterm = cterm_pixels.cterm_attributes = true;
    cterm_pixels.pixel_operations = true;
    terminal::Answers cterm = cterm_pixels;
    cterm.pixel_operations = false;
    terminal::Answers other;
    other.attributes = true;

    // The sixel layouts: the largest step of the ladder that fits, centred.
    const struct {
        const char* name;
        int graphic_width, graphic_height, cols, rows;  // graphic 0: not said
        int scale_x, scale_y, offset_x, offset_y;
    } layouts[] = {
        // 80 x 25 cells of CTerm's 8 x 16 font: 640 x 400, the screen at 2 x 2.
        {"80 x 25 cells", 0, 0, 80, 25, 2, 2, 0, 0},
        // The (3, 4) step, 960 x 800: (1056 - 960) / 2 = 48, (960 - 800) / 2 = 80.
        {"1056 x 960 said", 1056, 960, 132, 60, 3, 4, 48, 80},
        // No image past 4096 pixels a side, offsets included, as on the
        // terminal device: the (12, 14) step, 3840 x 2800, at 128, 648.
        {"4096 x 4096 said", 4096, 4096, 512, 256, 12, 14, 128, 648},
    };
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.name);
        terminal::Answers a = cterm_pixels;
        a.graphic_width = l.graphic_width;
        a.graphic_height = l.graphic_height;
        const terminal::Drawing d = choose_picture(a, l.cols, l.rows, false);
        ASSERT_EQ(d.mode, &terminal::kSixelMode);
        const terminal::SixelLayout p = sixel_layout_of(d);
        EXPECT_EQ(p.scale_x, l.scale_x);
        EXPECT_EQ(p.scale_y, l.scale_y);
        EXPECT_EQ(p.offset_x, l.offset_x);
        EXPECT_EQ(p.offset_y, l.offset_y);
        EXPECT_EQ(p.left + p.top, 0);
    }

    // A screen of 32767 x 32767, or NAWS's 1000 x 1000 cells of 8 x 16: no
    // step fits centred within 4096, so text.
    terminal::Answers huge = cterm_pixels;
    huge.graphic_width = huge.graphic_height = 32767;
    EXPECT_EQ(choose_picture(huge, 80, 25, false).mode, &terminal::kTextMode);
    EXPECT_EQ(choose_picture(cterm_pixels, 1000, 1000, false).mode, &terminal::kTextMode);

    // Too few pixels for even 320 x 200: text.
    terminal::Answers small = cterm_pixels;
    small.graphic_width = 300;
    small.graphic_height = 200;
    EXPECT_EQ(choose_picture(small, 40, 12, false).mode, &terminal::kTextMode);

    const terminal::Drawing t = choose_picture(cterm, 80, 25, false);
    EXPECT_EQ(t.mode, &terminal::kTextMode);
    EXPECT_EQ(t.area.cols, 80);
    EXPECT_EQ(t.area.rows, 25);
    EXPECT_EQ(t.area.colours, terminal::Colours::true_colour);
    EXPECT_EQ(t.area.charset, terminal::Charset::cp437);

    // UTF-8 or not, a caller's 16 colours are taken to be the VGA's.
    for (const terminal::Answers& a : {other, terminal::Answers{}}) {
        const terminal::Drawing u = choose_picture(a, 80, 25, true);
        EXPECT_EQ(u.mode, &terminal::kTextMode);
        EXPECT_EQ(u.area.colours, terminal::Colours::ansi_16);
        EXPECT_EQ(u.area.charset, terminal::Charset::utf8);
        EXPECT_EQ(u.area.palette, terminal::Palette16::vga);
    }
}

}  // namespace
}  // namespace door
