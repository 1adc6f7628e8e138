// text/board_fields.h - where the board's content stands in the pages' records.
//
// Each of the 23 fields of text/board.h fills a fixed run of characters in one
// record of page 1 or 2: `width` characters from character `start`, the entry
// left-aligned and filled with blanks (the board's name is centred). The
// records start as text/board.h sets them; a host that reads the content from
// elsewhere writes each field with set_board_field before intro_start, and a
// tool that writes a DOS program lays the same bytes out with lay_out_field.
// Keys are the names of text/board.h, so that one file describes both.
#pragma once

#include <cstdint>

namespace intro {

struct BoardField {
    const char* key;      // the name in text/board.h and in a board file
    std::uint8_t page;    // 1 or 2
    std::uint8_t record;  // 0-based, in table order
    std::uint8_t start;   // first character of the field in the record
    std::uint8_t width;   // characters it holds
    bool centred;         // centred in its width; otherwise left-aligned
};

inline constexpr int kBoardFieldCount = 23;

inline constexpr BoardField kBoardFields[kBoardFieldCount] = {
    {"name", 1, 0, 14, 9, true},
    {"sysop_1_handle", 1, 2, 13, 9, false},
    {"sysop_1_group", 1, 2, 23, 13, false},
    {"sysop_2_handle", 1, 3, 13, 9, false},
    {"sysop_2_group", 1, 3, 23, 12, false},
    {"cosysop_1_handle", 1, 4, 13, 9, false},
    {"cosysop_1_group", 1, 4, 23, 13, false},
    {"cosysop_2_handle", 1, 5, 13, 9, false},
    {"cosysop_2_group", 1, 5, 23, 4, false},
    {"cosysop_3_handle", 1, 6, 13, 9, false},
    {"cosysop_3_group", 1, 6, 23, 7, false},
    {"node_1_number", 1, 9, 9, 16, false},
    {"node_2_number", 1, 10, 9, 16, false},
    {"node_3_entry", 1, 11, 9, 13, false},
    {"world_hq_1", 2, 1, 0, 36, false},
    {"world_hq_2", 2, 2, 0, 36, false},
    {"world_hq_3", 2, 3, 8, 7, false},
    {"europe_hq", 2, 6, 10, 18, false},
    {"french_hq_1", 2, 9, 0, 37, false},
    {"french_hq_2", 2, 10, 3, 32, false},
    {"french_hq_3", 2, 11, 2, 34, false},
    {"french_hq_4", 2, 12, 2, 35, false},
    {"distribution", 2, 15, 1, 31, false},
};

// Writes `length` codes (length <= field.width) into field.width bytes at
// `out`, filled with blanks on the right, or on both sides when centred (the
// odd blank on the right).
constexpr void lay_out_field(std::uint8_t* out, const BoardField& field, const std::uint8_t* codes,
                             int length) {
    const int left = field.centred ? (field.width - length) / 2 : 0;
    for (int i = 0; i < field.width; ++i) {
        const int k = i - left;
        out[i] = k >= 0 && k < length ? codes[k] : static_cast<std::uint8_t>(' ');
    }
}

// Puts an entry of code page 437 codes into field `index` of the records that
// draw_page draws. Refuses (false, records unchanged) an index out of range,
// an entry longer than the field or one holding code 0.
bool set_board_field(int index, const std::uint8_t* codes, int length);

}  // namespace intro
