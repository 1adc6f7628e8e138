// text/pages.h - the two pages of text over the relief.
//
// Page 1 presents the board (name, operators, orientation, dial-in nodes),
// page 2 the groups it serves. Both are tables of TextLine records, all at
// column byte 5 (x = 10), built at compile time from the fixed labels and the
// board's content (text/board.h). draw_page draws every record of a page in
// table order, face colour 255 and shadow 254, over whatever the FrameBuffer
// holds. The records drawn are static data that start as those tables; a
// host may change the board's fields in them (text/board_fields.h) before
// intro_start, or between two passes of the frame loop (the designer page,
// as the sysop types): each frame draws the records as they stand.
#pragma once

#include "common/types.h"

namespace intro {

// The codes a record holds: up to its 0, at most kMaxLineChars.
constexpr int record_length(const TextLine& line) {
    int n = 0;
    while (n < kMaxLineChars && line.bytes[2 + n] != 0) ++n;
    return n;
}

struct TextPage {
    const TextLine* lines;
    int count;
};

inline constexpr int kPage1Lines = 15;
inline constexpr int kPage2Lines = 16;

struct PageRecords {
    TextLine page1[kPage1Lines];
    TextLine page2[kPage2Lines];
};

// The pages as text/board.h makes them.
extern const PageRecords kCompiledPages;

// The records that draw_page draws: kCompiledPages, unless a host has set a
// field.
extern PageRecords page_records;

// The records of page 1 or 2 as drawn.
TextPage text_page(int page);

void draw_page(FrameBuffer& frame, const GlyphCells& cells, int page);

}  // namespace intro
