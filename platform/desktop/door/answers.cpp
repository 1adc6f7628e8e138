#include "platform/desktop/door/answers.h"

#include <algorithm>

namespace door {

terminal::Drawing choose_picture(const terminal::Answers& answers, int cols, int rows, bool utf8) {
    terminal::Drawing text{&terminal::kTextMode, {}};
    text.area.cols = std::max(cols, 1);
    text.area.rows = std::max(rows, 1);
    text.area.cell_width = 8;
    text.area.cell_height = 16;
    text.area.colours = terminal::Colours::ansi_16;
    text.area.charset = utf8 ? terminal::Charset::utf8 : terminal::Charset::cp437;
    text.area.palette = terminal::Palette16::vga;  // a board's callers' terminals show the VGA's
    if (!answers.cterm) return text;
    text.area.colours = terminal::Colours::true_colour;
    if (!answers.pixel_operations) return text;
    const bool said = answers.graphic_width > 0 && answers.graphic_height > 0;
    // The screen as cells of one pixel, with the limits the terminal device
    // keeps (no image larger than the terminal's, nor than
    // kMaxSixelPixels a side). The whole screen is the picture's: sixel
    // scrolling is off (CSI ? 80 h), so an image on the last row does not
    // scroll the page, and only the whole bands within the page are sent.
    terminal::Drawing sixel{&terminal::kSixelMode, text.area};
    sixel.area.cols = said ? answers.graphic_width : text.area.cols * 8;
    sixel.area.rows = said ? answers.graphic_height : text.area.rows * 16;
    sixel.area.cell_width = sixel.area.cell_height = 1;
    sixel.area.sixel = terminal::SixelLimits{answers.graphic_width, answers.graphic_height, true};
    return sixel.mode->lay_out(sixel.area) ? sixel : text;
}

terminal::Screen screen_for(const terminal::Drawing& drawing, int sixel_scrolling) {
    const bool sixel = drawing.mode == &terminal::kSixelMode;
    return terminal::Screen{
        .alternate = false, .images = sixel, .cterm_sixel = sixel, .sixel_scrolling = sixel_scrolling};
}

}  // namespace door
