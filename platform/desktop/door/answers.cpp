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
    // The screen as cells of one pixel, with the limits the terminal device
    // keeps (no image larger than the terminal's, nor than
    // kMaxSixelPixels a side). The whole screen is the picture's: sixel
    // scrolling is off (CSI ? 80 h), so an image on the last row does not
    // scroll the page, and only the whole bands within the page are sent.
    const terminal::SixelLimits limits{answers.graphic_width, answers.graphic_height, true};
    if (!terminal::fit_sixel(width, height, 1, 1, picture.sixel, limits)) return picture;
    picture.sixel_scrolling = answers.sixel_scrolling;
    picture.kind = Kind::sixel;
    return picture;
}

}  // namespace door
