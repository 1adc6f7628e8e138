#include "text/pages.h"

#include <cstdint>

#include "text/board_fields.h"
#include "text/text_line.h"

// The board's content; a build may name another file with the same fields.
#ifndef INTRO_BOARD_CONTENT
#define INTRO_BOARD_CONTENT "text/board.h"
#endif
#include INTRO_BOARD_CONTENT

namespace intro {
namespace {

constexpr std::uint8_t kColumnByte = 5;  // every line starts at x = 10
constexpr char kOpenQuote = '\xAF';      // code page 437: 175, right-pointing double angle
constexpr char kCloseQuote = '\xAE';     // code page 437: 174, left-pointing double angle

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

// A field of the board's content must fit its width and be plain ASCII: the
// record lengths of the pages rest on it.
#define INTRO_BOARD_FIELD(field, width)                                                    \
    static_assert(length_of(board::field) <= (width),                                      \
                  "text/board.h: board::" #field " is too long: at most " #width           \
                  " characters fit");                                                      \
    static_assert(plain_ascii(board::field),                                               \
                  "text/board.h: board::" #field " may hold only plain ASCII characters")

INTRO_BOARD_FIELD(name, 9);
INTRO_BOARD_FIELD(sysop_1_handle, 9);
INTRO_BOARD_FIELD(sysop_1_group, 13);
INTRO_BOARD_FIELD(sysop_2_handle, 9);
INTRO_BOARD_FIELD(sysop_2_group, 12);
INTRO_BOARD_FIELD(cosysop_1_handle, 9);
INTRO_BOARD_FIELD(cosysop_1_group, 13);
INTRO_BOARD_FIELD(cosysop_2_handle, 9);
INTRO_BOARD_FIELD(cosysop_2_group, 4);
INTRO_BOARD_FIELD(cosysop_3_handle, 9);
INTRO_BOARD_FIELD(cosysop_3_group, 7);
INTRO_BOARD_FIELD(node_1_number, 16);
INTRO_BOARD_FIELD(node_2_number, 16);
INTRO_BOARD_FIELD(node_3_entry, 13);
INTRO_BOARD_FIELD(world_hq_1, 36);
INTRO_BOARD_FIELD(world_hq_2, 36);
INTRO_BOARD_FIELD(world_hq_3, 7);
INTRO_BOARD_FIELD(europe_hq, 18);
INTRO_BOARD_FIELD(french_hq_1, 37);
INTRO_BOARD_FIELD(french_hq_2, 32);
INTRO_BOARD_FIELD(french_hq_3, 34);
INTRO_BOARD_FIELD(french_hq_4, 35);
INTRO_BOARD_FIELD(distribution, 31);

#undef INTRO_BOARD_FIELD

// Builds one record at compile time, character by character.
class Line {
public:
    constexpr explicit Line(std::uint8_t row) {
        line_.bytes[0] = kColumnByte;
        line_.bytes[1] = row;
    }
    constexpr Line& text(const char* s) {
        while (*s != 0) put(*s++);
        return *this;
    }
    constexpr Line& repeat(char c, int n) {
        for (int i = 0; i < n; ++i) put(c);
        return *this;
    }
    constexpr Line& blanks(int n) { return repeat(' ', n); }
    // `s` left-aligned in a field of `width` characters.
    constexpr Line& field(const char* s, int width) {
        return text(s).blanks(width - length_of(s));
    }
    // `s` centred in a field of `width` characters.
    constexpr Line& centred(const char* s, int width) {
        const int left = (width - length_of(s)) / 2;
        return blanks(left).text(s).blanks(width - length_of(s) - left);
    }
    constexpr TextLine done() const { return line_; }

private:
    constexpr void put(char c) {
        // A record holds at most 50 characters; the checks below catch more.
        if (length_ < kMaxLineChars) line_.bytes[2 + length_] = static_cast<std::uint8_t>(c);
        ++length_;
    }
    TextLine line_{};
    int length_ = 0;
};

}  // namespace

constexpr TextLine kPage1[kPage1Lines] = {
    Line(16).blanks(10).repeat(kOpenQuote, 2).blanks(2).centred(board::name, 9).blanks(1)
        .repeat(kCloseQuote, 2).blanks(2).done(),
    Line(22).done(),
    Line(33).text(" sysops    : ").field(board::sysop_1_handle, 9).text(".")
        .field(board::sysop_1_group, 13).done(),
    Line(44).blanks(13).field(board::sysop_2_handle, 9).text(".").field(board::sysop_2_group, 12)
        .done(),
    Line(55).text(" co-sysops : ").field(board::cosysop_1_handle, 9).text(".")
        .field(board::cosysop_1_group, 13).done(),
    Line(66).blanks(13).field(board::cosysop_2_handle, 9).text(".")
        .field(board::cosysop_2_group, 4).done(),
    Line(77).blanks(13).field(board::cosysop_3_handle, 9).text(".")
        .field(board::cosysop_3_group, 7).done(),
    Line(88).blanks(4).done(),
    Line(99).blanks(4).done(),
    Line(154).text("NoDE [1] ").field(board::node_1_number, 16).blanks(1).text("USR VI 33.6")
        .blanks(7).done(),
    Line(165).text("NoDE [2] ").field(board::node_2_number, 16).blanks(1).text("USR V34").done(),
    Line(176).text("NoDE [3] ").field(board::node_3_entry, 13).blanks(1).text("ZOLTRIX VFC")
        .blanks(1).done(),
    Line(143).blanks(3).done(),
    Line(99).blanks(28).text("oriented").blanks(1).done(),
    Line(110).blanks(11).text("DEMOS/PPE/UNDERGROUND/ART").done(),
};

constexpr TextLine kPage2[kPage2Lines] = {
    Line(10).blanks(10).text("-= WORLD HQ FOR =-").blanks(14).done(),
    Line(20).field(board::world_hq_1, 36).done(),
    Line(30).field(board::world_hq_2, 36).blanks(8).done(),
    Line(40).blanks(8).field(board::world_hq_3, 7).blanks(1).text("& some others").blanks(6).done(),
    Line(50).blanks(8).done(),
    Line(60).blanks(10).text("-= EUROPE HQ FOR =-").blanks(6).done(),
    Line(70).blanks(10).field(board::europe_hq, 18).blanks(2).done(),
    Line(80).blanks(9).done(),
    Line(90).blanks(10).text("-= FRENCH HQ FOR =-").done(),
    Line(100).field(board::french_hq_1, 37).blanks(5).done(),
    Line(110).blanks(3).field(board::french_hq_2, 32).blanks(2).done(),
    Line(120).blanks(2).field(board::french_hq_3, 34).blanks(7).done(),
    Line(130).blanks(2).field(board::french_hq_4, 35).blanks(5).done(),
    Line(140).blanks(10).text("& many others ..").blanks(3).done(),
    Line(160).blanks(4).text("-= DISTRIBUTION SITES FOR =-").blanks(5).done(),
    Line(170).blanks(1).field(board::distribution, 31).text("...").blanks(8).done(),
};

namespace {

constexpr int record_length(const TextLine& line) {
    int n = 0;
    while (n < kMaxLineChars && line.bytes[2 + n] != 0) ++n;
    return n;
}

// Every record keeps the length of its place in the layout: fields are padded
// to their widths, so only a change to the labels above can break this.
constexpr bool lengths_are(const TextLine* lines, const int* lengths, int count) {
    for (int i = 0; i < count; ++i) {
        if (record_length(lines[i]) != lengths[i]) return false;
    }
    return true;
}

constexpr int kPage1Lengths[kPage1Lines] = {28, 0, 36, 35, 36, 27, 30, 4, 4, 44, 33, 35, 3, 37, 36};
constexpr int kPage2Lengths[kPage2Lines] = {42, 36, 44, 35, 8, 35, 30, 9, 29, 42, 37, 43, 42, 29, 37, 43};
static_assert(lengths_are(kPage1, kPage1Lengths, kPage1Lines), "a page 1 record has the wrong length");
static_assert(lengths_are(kPage2, kPage2Lengths, kPage2Lines), "a page 2 record has the wrong length");

// All ink, shadow included, stays within the frame's rows and columns: a
// character that is not a blank must end, with its shadow, left of column 319
// and above row 199.
constexpr bool ink_inside_frame(const TextLine* lines, int count) {
    for (int i = 0; i < count; ++i) {
        const int n = record_length(lines[i]);
        for (int k = 0; k < n; ++k) {
            if (lines[i].bytes[2 + k] == ' ') continue;
            const int x = 2 * lines[i].bytes[0] + 8 * k;
            if (x + 8 > kWidth - 1 || lines[i].bytes[1] + 8 > kHeight - 1) return false;
        }
    }
    return true;
}

static_assert(ink_inside_frame(kPage1, kPage1Lines), "a page 1 line would leave the frame");
static_assert(ink_inside_frame(kPage2, kPage2Lines), "a page 2 line would leave the frame");

// The field table names the places where the builder above put the board's
// content: each field's run of the records holds its entry, laid out.
constexpr const char* kBoardEntries[kBoardFieldCount] = {
    board::name, board::sysop_1_handle, board::sysop_1_group, board::sysop_2_handle,
    board::sysop_2_group, board::cosysop_1_handle, board::cosysop_1_group, board::cosysop_2_handle,
    board::cosysop_2_group, board::cosysop_3_handle, board::cosysop_3_group, board::node_1_number,
    board::node_2_number, board::node_3_entry, board::world_hq_1, board::world_hq_2,
    board::world_hq_3, board::europe_hq, board::french_hq_1, board::french_hq_2,
    board::french_hq_3, board::french_hq_4, board::distribution,
};

constexpr const TextLine& default_record(int page, int record) {
    return page == 2 ? kPage2[record] : kPage1[record];
}

constexpr bool fields_match_records() {
    for (int f = 0; f < kBoardFieldCount; ++f) {
        const BoardField& field = kBoardFields[f];
        std::uint8_t entry[kMaxLineChars] = {};
        const int n = length_of(kBoardEntries[f]);
        for (int i = 0; i < n; ++i) entry[i] = static_cast<std::uint8_t>(kBoardEntries[f][i]);
        std::uint8_t laid[kMaxLineChars] = {};
        lay_out_field(laid, field, entry, n);
        const TextLine& line = default_record(field.page, field.record);
        if (field.start + field.width > record_length(line)) return false;
        for (int i = 0; i < field.width; ++i) {
            if (line.bytes[2 + field.start + i] != laid[i]) return false;
        }
    }
    return true;
}
static_assert(fields_match_records(), "the board field table does not match the pages' records");

// Any entry that fits a field keeps its ink inside the frame: the field's
// last cell, with its shadow, ends left of column 319.
constexpr bool fields_inside_frame() {
    for (const BoardField& field : kBoardFields) {
        const TextLine& line = default_record(field.page, field.record);
        const int x = 2 * line.bytes[0] + 8 * (field.start + field.width - 1);
        if (x + 8 > kWidth - 1 || line.bytes[1] + 8 > kHeight - 1) return false;
    }
    return true;
}
static_assert(fields_inside_frame(), "a board field would reach past the frame");

constexpr PageRecords default_records() {
    PageRecords r{};
    for (int i = 0; i < kPage1Lines; ++i) r.page1[i] = kPage1[i];
    for (int i = 0; i < kPage2Lines; ++i) r.page2[i] = kPage2[i];
    return r;
}

}  // namespace

constinit PageRecords page_records = default_records();

bool set_board_field(int index, const std::uint8_t* codes, int length) {
    if (index < 0 || index >= kBoardFieldCount) return false;
    const BoardField& field = kBoardFields[index];
    if (length < 0 || length > field.width) return false;
    for (int i = 0; i < length; ++i) {
        if (codes[i] == 0) return false;
    }
    TextLine& line = field.page == 2 ? page_records.page2[field.record] : page_records.page1[field.record];
    lay_out_field(line.bytes + 2 + field.start, field, codes, length);
    return true;
}

TextPage text_page(int page) {
    return page == 2 ? TextPage{page_records.page2, kPage2Lines}
                     : TextPage{page_records.page1, kPage1Lines};
}

void draw_page(FrameBuffer& frame, const GlyphCells& cells, int page) {
    const TextPage table = text_page(page);
    for (int i = 0; i < table.count; ++i) {
        draw_text_line(frame, cells, table.lines[i].bytes, kTextFace, kTextShadow);
    }
}

}  // namespace intro
