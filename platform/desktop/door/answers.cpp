#include "platform/desktop/door/answers.h"

namespace door {

Picture choose_picture(const terminal::Answers& answers, int cols, int rows, bool utf8) {
    Picture picture;
    picture.charset = utf8 ? terminal::Charset::utf8 : terminal::Charset::cp437;
    if (!answers.cterm) return picture;
    picture.colours = terminal::Colours::true_colour;
    if (!answers.pixel_operations) return picture;
    const bool said = answers.graphic_width > 0 && answers.graphic_height > 0;
    const int width = said ? answers.graphic_width : cols * 8;
    const int height = said ? answers.graphic_height : rows * 16;
    // The whole screen is the picture's: sixel scrolling is off (CSI ? 80 h),
    // so an image on the last row does not scroll the page, and only the
    // whole bands within the page are sent.
    int scale_y = 0;
    while (terminal::kScreenHeight * (scale_y + 1) <= height &&
           terminal::kScreenWidth * terminal::sixel_scale_x(scale_y + 1) <= width) {
        ++scale_y;
    }
    if (scale_y == 0) return picture;
    terminal::SixelLayout& l = picture.sixel;
    l.scale_y = scale_y;
    l.scale_x = terminal::sixel_scale_x(scale_y);
    l.left = l.top = 0;
    l.offset_x = (width - terminal::kScreenWidth * l.scale_x) / 2;
    l.offset_y = (height - terminal::kScreenHeight * l.scale_y) / 2;
    l.page_height = height;
    picture.sixel_scrolling = answers.sixel_scrolling;
    picture.kind = Kind::sixel;
    return picture;
}

}  // namespace door
