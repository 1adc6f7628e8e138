// text/board_fields.h - the board's fields: the one table of them.
//
// INTRO_BOARD_FIELDS lists every field of the board once: its key (the name
// of its entry in text/board.h, and its key in a board file), the page and
// the 0-based record that hold it, the field's first character in that
// record, its width, and whether the entry is centred in it or left-aligned.
// From this list come:
//   Field               the fields by name (Field::sysop_1_handle)
//   kBoardFields        the table as data, each row with its compiled-in entry
//   the build's checks  an entry of text/board.h that is longer than its
//                       field, or not plain ASCII, stops the build with a
//                       message that names the field and what fits
// The page builder (text/pages.cpp) places each field by its row here and
// stops the build when it puts one elsewhere than its row says. The board
// file's reader, bbs-intro-board and the DOS program's board table read
// kBoardFields; the board file's template (bbs-intro-board new) is written
// from kBoardFields and kBoardFieldNotes. A new field is one row here, its
// entry in text/board.h and its place on a page.
//
// The records start as text/board.h sets them; a host that reads the content
// from elsewhere writes a field with set_board_field before intro_start (or
// between two frames), and
// reads what a field now holds with board_entry.
#pragma once

#include <cstdint>
#include <span>

// The board's content; a build may name another file with the same entries.
#ifndef INTRO_BOARD_CONTENT
#define INTRO_BOARD_CONTENT "text/board.h"
#endif
#include INTRO_BOARD_CONTENT

// FIELD(key, page, record, start, width, alignment), alignment centred or left.
#define INTRO_BOARD_FIELDS(FIELD)                    \
    FIELD(name, 1, 0, 14, 9, centred)                \
    FIELD(sysop_1_handle, 1, 2, 13, 9, left)         \
    FIELD(sysop_1_group, 1, 2, 23, 13, left)         \
    FIELD(sysop_2_handle, 1, 3, 13, 9, left)         \
    FIELD(sysop_2_group, 1, 3, 23, 12, left)         \
    FIELD(cosysop_1_handle, 1, 4, 13, 9, left)       \
    FIELD(cosysop_1_group, 1, 4, 23, 13, left)       \
    FIELD(cosysop_2_handle, 1, 5, 13, 9, left)       \
    FIELD(cosysop_2_group, 1, 5, 23, 4, left)        \
    FIELD(cosysop_3_handle, 1, 6, 13, 9, left)       \
    FIELD(cosysop_3_group, 1, 6, 23, 7, left)        \
    FIELD(node_1_number, 1, 9, 9, 16, left)          \
    FIELD(node_2_number, 1, 10, 9, 16, left)         \
    FIELD(node_3_entry, 1, 11, 9, 13, left)          \
    FIELD(world_hq_1, 2, 1, 0, 36, left)             \
    FIELD(world_hq_2, 2, 2, 0, 36, left)             \
    FIELD(world_hq_3, 2, 3, 8, 7, left)              \
    FIELD(europe_hq, 2, 6, 10, 18, left)             \
    FIELD(french_hq_1, 2, 9, 0, 37, left)            \
    FIELD(french_hq_2, 2, 10, 3, 32, left)           \
    FIELD(french_hq_3, 2, 11, 2, 34, left)           \
    FIELD(french_hq_4, 2, 12, 2, 35, left)           \
    FIELD(distribution, 2, 15, 1, 31, left)

namespace intro {

enum class Field : std::uint8_t {
#define INTRO_BOARD_KEY(key, page, record, start, width, alignment) key,
    INTRO_BOARD_FIELDS(INTRO_BOARD_KEY)
#undef INTRO_BOARD_KEY
};

enum class Alignment : std::uint8_t { left, centred };

struct BoardField {
    const char* key;      // the name in text/board.h and in a board file
    const char* entry;    // text/board.h's entry: plain ASCII, at most width characters
    std::uint8_t page;    // 1 or 2
    std::uint8_t record;  // 0-based, in table order
    std::uint8_t start;   // first character of the field in the record
    std::uint8_t width;   // characters it holds
    bool centred;         // centred in its width; otherwise left-aligned
};

inline constexpr BoardField kBoardFields[] = {
#define INTRO_BOARD_ROW(key, page, record, start, width, alignment) \
    {#key, board::key, page, record, start, width, Alignment::alignment == Alignment::centred},
    INTRO_BOARD_FIELDS(INTRO_BOARD_ROW)
#undef INTRO_BOARD_ROW
};

inline constexpr int kBoardFieldCount = sizeof kBoardFields / sizeof kBoardFields[0];

constexpr const BoardField& board_field(Field field) { return kBoardFields[static_cast<int>(field)]; }

// What the board file's template says beside some fields: the comment that
// opens a group of fields, before its first one (its lines split by '\n'),
// and what the field's record shows right after it, for the person who fills
// it in. nullptr: nothing.
struct BoardFieldNote {
    Field field;
    const char* heading;
    const char* then;
};

inline constexpr BoardFieldNote kBoardFieldNotes[] = {
    {Field::name, "Page 1: the board, its operators and its nodes.", nullptr},
    {Field::node_1_number, "Dial-in numbers (555-01xx numbers are reserved for fiction).", nullptr},
    {Field::world_hq_1,
     "Page 2: the groups the board serves. Lists are written as they should\n"
     "appear, blanks and separators included.",
     nullptr},
    {Field::world_hq_3, nullptr, "& some others"},
    {Field::distribution, nullptr, "..."},
};

// The note beside field `index`, or nullptr.
constexpr const BoardFieldNote* board_field_note(int index) {
    for (const BoardFieldNote& note : kBoardFieldNotes) {
        if (static_cast<int>(note.field) == index) return &note;
    }
    return nullptr;
}

namespace board_checks {

constexpr int length_of(const char* s) {
    int n = 0;
    while (s[n] != 0) ++n;
    return n;
}

constexpr bool plain_ascii(const char* s) {
    for (int i = 0; s[i] != 0; ++i) {
        if (s[i] < ' ' || s[i] > '~') return false;
    }
    return true;
}

// Every entry of text/board.h fits its field and is plain ASCII: the record
// lengths of the pages rest on it. The message names the field, for the
// person who edits text/board.h.
#define INTRO_BOARD_CHECK(key, page, record, start, width, alignment)                     \
    static_assert(length_of(board::key) <= (width),                                      \
                  "text/board.h: board::" #key " is too long: at most " #width           \
                  " characters fit");                                                    \
    static_assert(plain_ascii(board::key),                                               \
                  "text/board.h: board::" #key " may hold only plain ASCII characters");
INTRO_BOARD_FIELDS(INTRO_BOARD_CHECK)
#undef INTRO_BOARD_CHECK

}  // namespace board_checks

// The index of the field called `key` (`length` characters, no terminator
// needed), or -1 when no field is called so.
constexpr int find_board_field(const char* key, int length) {
    for (int f = 0; f < kBoardFieldCount; ++f) {
        const char* k = kBoardFields[f].key;
        int i = 0;
        while (i < length && k[i] != 0 && k[i] == key[i]) ++i;
        if (i == length && k[i] == 0) return f;
    }
    return -1;
}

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

// The entry that field `index` holds now in the records that draw_page draws
// (text/board.h's, or what set_board_field put there), in code page 437,
// without the blanks that fill its field: those on the right, and those on
// the left too when the field is centred. Empty for an index out of range.
std::span<const std::uint8_t> board_entry(int index);
inline std::span<const std::uint8_t> board_entry(Field field) { return board_entry(static_cast<int>(field)); }

}  // namespace intro
