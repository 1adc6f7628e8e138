#include "text/pages.h"

#include <cstdint>

#include "text/board_fields.h"
#include "text/text_line.h"

namespace intro {
namespace {

constexpr std::uint8_t kColumnByte = 5;  // every line starts at x = 10
constexpr char kOpenQuote = '\xAF';      // code page 437: 175, right-pointing double angle
constexpr char kCloseQuote = '\xAE';     // code page 437: 174, left-pointing double angle
constexpr int kMaxFieldsInRecord = 2;

// Builds one record at compile time, character by character, and notes where
// it put each board field, so that the field table can be checked against it.
class Line {
public:
    struct Placed {
        Field field;
        int start;
    };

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
    // The board's entry for `field`, laid out in its width as the field table
    // says.
    constexpr Line& field(Field field) {
        if (placed_count_ < kMaxFieldsInRecord) placed_[placed_count_] = {field, length_};
        ++placed_count_;
        const BoardField& f = board_field(field);
        std::uint8_t entry[kMaxLineChars] = {};
        int n = 0;
        while (f.entry[n] != 0 && n < kMaxLineChars) {
            entry[n] = static_cast<std::uint8_t>(f.entry[n]);
            ++n;
        }
        std::uint8_t laid[kMaxLineChars] = {};
        lay_out_field(laid, f, entry, n < f.width ? n : f.width);
        for (int i = 0; i < f.width; ++i) put(static_cast<char>(laid[i]));
        return *this;
    }
    constexpr const TextLine& record() const { return line_; }
    constexpr int placed_count() const { return placed_count_; }
    constexpr const Placed& placed(int i) const { return placed_[i]; }

private:
    constexpr void put(char c) {
        // A record holds at most 50 characters; the checks below catch more.
        if (length_ < kMaxLineChars) line_.bytes[2 + length_] = static_cast<std::uint8_t>(c);
        ++length_;
    }
    TextLine line_{};
    int length_ = 0;
    Placed placed_[kMaxFieldsInRecord] = {};
    int placed_count_ = 0;
};

using F = Field;

constexpr Line kPage1Layout[kPage1Lines] = {
    Line(16).blanks(10).repeat(kOpenQuote, 2).blanks(2).field(F::name).blanks(1).repeat(kCloseQuote, 2).blanks(2),
    Line(22),
    Line(33).text(" sysops    : ").field(F::sysop_1_handle).text(".").field(F::sysop_1_group),
    Line(44).blanks(13).field(F::sysop_2_handle).text(".").field(F::sysop_2_group),
    Line(55).text(" co-sysops : ").field(F::cosysop_1_handle).text(".").field(F::cosysop_1_group),
    Line(66).blanks(13).field(F::cosysop_2_handle).text(".").field(F::cosysop_2_group),
    Line(77).blanks(13).field(F::cosysop_3_handle).text(".").field(F::cosysop_3_group),
    Line(88).blanks(4),
    Line(99).blanks(4),
    Line(154).text("NoDE [1] ").field(F::node_1_number).blanks(1).text("USR VI 33.6").blanks(7),
    Line(165).text("NoDE [2] ").field(F::node_2_number).blanks(1).text("USR V34"),
    Line(176).text("NoDE [3] ").field(F::node_3_entry).blanks(1).text("ZOLTRIX VFC").blanks(1),
    Line(143).blanks(3),
    Line(99).blanks(28).text("oriented").blanks(1),
    Line(110).blanks(11).text("DEMOS/PPE/UNDERGROUND/ART"),
};

constexpr Line kPage2Layout[kPage2Lines] = {
    Line(10).blanks(10).text("-= WORLD HQ FOR =-").blanks(14),
    Line(20).field(F::world_hq_1),
    Line(30).field(F::world_hq_2).blanks(8),
    Line(40).blanks(8).field(F::world_hq_3).blanks(1).text("& some others").blanks(6),
    Line(50).blanks(8),
    Line(60).blanks(10).text("-= EUROPE HQ FOR =-").blanks(6),
    Line(70).blanks(10).field(F::europe_hq).blanks(2),
    Line(80).blanks(9),
    Line(90).blanks(10).text("-= FRENCH HQ FOR =-"),
    Line(100).field(F::french_hq_1).blanks(5),
    Line(110).blanks(3).field(F::french_hq_2).blanks(2),
    Line(120).blanks(2).field(F::french_hq_3).blanks(7),
    Line(130).blanks(2).field(F::french_hq_4).blanks(5),
    Line(140).blanks(10).text("& many others ..").blanks(3),
    Line(160).blanks(4).text("-= DISTRIBUTION SITES FOR =-").blanks(5),
    Line(170).blanks(1).field(F::distribution).text("...").blanks(8),
};

// Each field stands once on the pages, in the page, record and first
// character that its row of the field table gives.
constexpr bool fields_placed_as_the_table_says() {
    int times[kBoardFieldCount] = {};
    for (int page = 1; page <= 2; ++page) {
        const Line* lines = page == 1 ? kPage1Layout : kPage2Layout;
        const int count = page == 1 ? kPage1Lines : kPage2Lines;
        for (int r = 0; r < count; ++r) {
            if (lines[r].placed_count() > kMaxFieldsInRecord) return false;
            for (int i = 0; i < lines[r].placed_count(); ++i) {
                const Line::Placed& p = lines[r].placed(i);
                const BoardField& f = board_field(p.field);
                if (f.page != page || f.record != r || f.start != p.start) return false;
                ++times[static_cast<int>(p.field)];
            }
        }
    }
    for (int t : times) {
        if (t != 1) return false;
    }
    return true;
}
static_assert(fields_placed_as_the_table_says(),
              "a board field stands elsewhere on the pages than its row of text/board_fields.h says");

constexpr PageRecords compiled_pages() {
    PageRecords r{};
    for (int i = 0; i < kPage1Lines; ++i) r.page1[i] = kPage1Layout[i].record();
    for (int i = 0; i < kPage2Lines; ++i) r.page2[i] = kPage2Layout[i].record();
    return r;
}

}  // namespace

constexpr PageRecords kCompiledPages = compiled_pages();

namespace {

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
static_assert(lengths_are(kCompiledPages.page1, kPage1Lengths, kPage1Lines), "a page 1 record has the wrong length");
static_assert(lengths_are(kCompiledPages.page2, kPage2Lengths, kPage2Lines), "a page 2 record has the wrong length");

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

static_assert(ink_inside_frame(kCompiledPages.page1, kPage1Lines), "a page 1 line would leave the frame");
static_assert(ink_inside_frame(kCompiledPages.page2, kPage2Lines), "a page 2 line would leave the frame");

constexpr const TextLine& compiled_record(int page, int record) {
    return page == 2 ? kCompiledPages.page2[record] : kCompiledPages.page1[record];
}

// Any entry that fits a field keeps its ink inside the frame: the field's
// last cell, with its shadow, ends left of column 319.
constexpr bool fields_inside_frame() {
    for (const BoardField& field : kBoardFields) {
        const TextLine& line = compiled_record(field.page, field.record);
        const int x = 2 * line.bytes[0] + 8 * (field.start + field.width - 1);
        if (x + 8 > kWidth - 1 || line.bytes[1] + 8 > kHeight - 1) return false;
    }
    return true;
}
static_assert(fields_inside_frame(), "a board field would reach past the frame");

}  // namespace

constinit PageRecords page_records = kCompiledPages;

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

std::span<const std::uint8_t> board_entry(int index) {
    if (index < 0 || index >= kBoardFieldCount) return {};
    const BoardField& field = kBoardFields[index];
    const TextLine& line = field.page == 2 ? page_records.page2[field.record] : page_records.page1[field.record];
    const std::uint8_t* codes = line.bytes + 2 + field.start;
    int begin = 0, end = field.width;
    while (end > begin && codes[end - 1] == ' ') --end;
    if (field.centred) {
        while (begin < end && codes[begin] == ' ') ++begin;
    }
    return {codes + begin, static_cast<std::size_t>(end - begin)};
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
