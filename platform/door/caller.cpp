#include "platform/door/caller.h"

#include <algorithm>

namespace door {
namespace {

constexpr int kVT220 = 62;  // the first class of terminal that has UTF-8 and 24-bit colour in practice

bool believable(int cols, int rows) { return cols > 0 && rows > 0 && cols <= kMaxCells && rows <= kMaxCells; }


}  // namespace

std::string second_questions(const terminal::Answers& answers, bool ask_size, bool ask_charset) {
    std::string out;
    if (answers.cterm) {
        out += terminal::kAskSixelScrolling;
        out += "\x1b[?2;1S\x1b[<0c";
    } else if (answers.sixel) {
        out += "\x1b[14t\x1b[16t\x1b[?1;1;0S\x1b[?2;1;0S";
    }
    if (ask_size) {
        out += "\x1b[999;999H";
        out += terminal::kAskPosition;
    }
    if (ask_charset) {
        out += "\r\xc3\xa9";  // U+00E9: one column in UTF-8, two bytes' glyphs elsewhere
        out += terminal::kAskPosition;
    }
    if (!ask_size && !ask_charset) out += terminal::kAskPosition;
    return out;
}

bool size_known(const Caller& caller) {
    return believable(caller.pty_cols, caller.pty_rows) || believable(caller.naws.columns, caller.naws.rows) ||
           believable(caller.file_cols, caller.file_rows);
}

terminal::Description describe(const terminal::Answers& answers, const Caller& caller) {
    terminal::Description d;
    d.answers = answers;
    // The place that position report `k` of the second questions gave.
    const auto reported = [&](std::uint32_t k) {
        const std::uint32_t at = caller.first_report + k;
        return answers.positions > at && at < terminal::Answers::kKeptPositions ? answers.reported[at]
                                                                                 : terminal::Answers::Position{};
    };
    // A corner nearer than kMinAnsweredCols x kMinAnsweredRows is a cursor
    // that did not move (a terminal that takes no CSI 999 ; 999 H), no size.
    terminal::Answers::Position size = caller.asked_size ? reported(0) : terminal::Answers::Position{};
    if (size.col < kMinAnsweredCols || size.row < kMinAnsweredRows) size = {};
    const int answered_cols = size.col, answered_rows = size.row;
    const std::pair<int, int> sizes[] = {{caller.pty_cols, caller.pty_rows},
                                         {caller.naws.columns, caller.naws.rows},
                                         {answered_cols, answered_rows},
                                         {caller.file_cols, caller.file_rows},
                                         {kDefaultCols, kDefaultRows}};
    for (const auto& [cols, rows] : sizes) {
        if (believable(cols, rows)) {
            d.cols = cols;
            d.rows = rows;
            break;
        }
    }
    terminal::answered_cell(answers, d.cols, d.rows, d.cell_width, d.cell_height);
    const bool vt220 = !answers.cterm && answers.terminal_class >= kVT220;
    // The character set as the terminal was seen to take it: U+00E9 left the
    // cursor in column 2 (UTF-8) or 3 (a glyph a byte); 0: not seen.
    const int probed = caller.asked_charset ? reported(caller.asked_size ? 1 : 0).col : 0;
    const bool decodes_utf8 = probed == 2;
    d.colours = answers.cterm || vt220 || decodes_utf8 ? terminal::Colours::true_colour : terminal::Colours::ansi_16;
    // A CTerm that has bright backgrounds gets ANSI art's own colours, the
    // 16 colours with iCE's 16 backgrounds, which its callers' art is drawn in.
    if (answers.cterm && answers.bright_backgrounds) {
        d.colours = terminal::Colours::ansi_16;
        d.ice = true;
    }
    if (caller.charset) {
        d.charset = *caller.charset;
    } else if (probed == 2 || probed == 3) {
        d.charset = decodes_utf8 ? terminal::Charset::utf8 : terminal::Charset::cp437;
    } else {
        d.charset = vt220 && !caller.board_converts ? terminal::Charset::utf8 : terminal::Charset::cp437;
    }
    d.palette = terminal::Palette16::vga;  // a board's callers' terminals show the VGA's
    d.half_blocks = false;  // a board's caller reads the text rendition at any size
    d.answers_positions = answers.positions > 0;
    return d;
}

terminal::Takeover takeover_for(const terminal::Drawing& drawing, int sixel_scrolling) {
    const bool sixel = drawing.mode == &terminal::kSixelMode;
    const bool corner = sixel && drawing.area.sixel.from_page_corner;
    return terminal::Takeover{
        .alternate = false,
        .images = sixel,
        .cterm_sixel = corner,
        .sixel_scrolling = corner ? sixel_scrolling : 0,
        .ice = drawing.mode->writes_page && drawing.area.colours == terminal::Colours::ansi_16 && drawing.area.ice};
}

}  // namespace door
