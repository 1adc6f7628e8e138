// The two text pages: their layout, and what drawing them does to a frame.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/tables.h"
#include "text/board.h"
#include "text/pages.h"
#include "text/text_line.h"

namespace {

std::string chars(const intro::TextLine& line) {
    std::string s;
    for (int k = 0; k < intro::kMaxLineChars && line.bytes[2 + k] != 0; ++k) {
        s.push_back(static_cast<char>(line.bytes[2 + k]));
    }
    return s;
}

// `s` left-aligned, and centred, in a field of `width` characters.
std::string field(const char* s, std::size_t width) { return s + std::string(width - std::strlen(s), ' '); }
std::string centred(const char* s, std::size_t width) {
    const std::size_t left = (width - std::strlen(s)) / 2;
    return std::string(left, ' ') + s + std::string(width - std::strlen(s) - left, ' ');
}
std::string blanks(std::size_t n) { return std::string(n, ' '); }

// Every record as the pages' layout gives it, from its fixed labels and the
// fields of text/board.h: row, length and content, character for character.
TEST(Pages, RecordsHoldTheLayout) {
    struct Record {
        int row;
        std::size_t length;
        std::string text;
    };
    using namespace board;
    const Record page1[] = {
        {16, 28, blanks(10) + "\xAF\xAF" + blanks(2) + centred(name, 9) + " " + "\xAE\xAE" + blanks(2)},
        {22, 0, ""},
        {33, 36, " sysops    : " + field(sysop_1_handle, 9) + "." + field(sysop_1_group, 13)},
        {44, 35, blanks(13) + field(sysop_2_handle, 9) + "." + field(sysop_2_group, 12)},
        {55, 36, " co-sysops : " + field(cosysop_1_handle, 9) + "." + field(cosysop_1_group, 13)},
        {66, 27, blanks(13) + field(cosysop_2_handle, 9) + "." + field(cosysop_2_group, 4)},
        {77, 30, blanks(13) + field(cosysop_3_handle, 9) + "." + field(cosysop_3_group, 7)},
        {88, 4, blanks(4)},
        {99, 4, blanks(4)},
        {154, 44, "NoDE [1] " + field(node_1_number, 16) + " USR VI 33.6" + blanks(7)},
        {165, 33, "NoDE [2] " + field(node_2_number, 16) + " USR V34"},
        {176, 35, "NoDE [3] " + field(node_3_entry, 13) + " ZOLTRIX VFC "},
        {143, 3, blanks(3)},
        {99, 37, blanks(28) + "oriented "},
        {110, 36, blanks(11) + "DEMOS/PPE/UNDERGROUND/ART"},
    };
    const Record page2[] = {
        {10, 42, blanks(10) + "-= WORLD HQ FOR =-" + blanks(14)},
        {20, 36, field(world_hq_1, 36)},
        {30, 44, field(world_hq_2, 36) + blanks(8)},
        {40, 35, blanks(8) + field(world_hq_3, 7) + " & some others" + blanks(6)},
        {50, 8, blanks(8)},
        {60, 35, blanks(10) + "-= EUROPE HQ FOR =-" + blanks(6)},
        {70, 30, blanks(10) + field(europe_hq, 18) + blanks(2)},
        {80, 9, blanks(9)},
        {90, 29, blanks(10) + "-= FRENCH HQ FOR =-"},
        {100, 42, field(french_hq_1, 37) + blanks(5)},
        {110, 37, blanks(3) + field(french_hq_2, 32) + blanks(2)},
        {120, 43, blanks(2) + field(french_hq_3, 34) + blanks(7)},
        {130, 42, blanks(2) + field(french_hq_4, 35) + blanks(5)},
        {140, 29, blanks(10) + "& many others .." + blanks(3)},
        {160, 37, blanks(4) + "-= DISTRIBUTION SITES FOR =-" + blanks(5)},
        {170, 43, " " + field(distribution, 31) + "..." + blanks(8)},
    };
    struct Page {
        int number;
        const Record* records;
        int count;
    };
    for (const Page& page : {Page{1, page1, 15}, Page{2, page2, 16}}) {
        const intro::TextPage table = intro::text_page(page.number);
        ASSERT_EQ(table.count, page.count);
        for (int i = 0; i < page.count; ++i) {
            SCOPED_TRACE("page " + std::to_string(page.number) + " record " + std::to_string(i + 1));
            const Record& r = page.records[i];
            ASSERT_EQ(r.text.size(), r.length);  // the layout's own sum
            EXPECT_EQ(table.lines[i].bytes[0], 5);
            EXPECT_EQ(table.lines[i].bytes[1], r.row);
            EXPECT_EQ(chars(table.lines[i]), r.text);
        }
    }
}

TEST(Pages, CellsPastColumn319HoldOnlyBlanks) {
    for (int page : {1, 2}) {
        const intro::TextPage p = intro::text_page(page);
        for (int i = 0; i < p.count; ++i) {
            const std::string s = chars(p.lines[i]);
            if (s.size() > 37) {
                EXPECT_EQ(s.find_first_not_of(' ', 37), std::string::npos) << page << "/" << i + 1;
            }
        }
    }
}

struct Frame {
    intro::FrameBuffer f;
    explicit Frame(std::uint8_t colour) { std::memset(f.pixels, colour, sizeof f.pixels); }
};

TEST(Pages, InkIsFaceOrShadowWithinTheTextArea) {
    for (int page : {1, 2}) {
        static Frame frame(0x37);
        std::memset(frame.f.pixels, 0x37, sizeof frame.f.pixels);
        intro::draw_page(frame.f, testing_tables::host_cells(), page);
        int face = 0, shadow = 0, min_y = 999, max_y = -1, min_x = 999, max_x = -1;
        for (int o = 0; o < 64000; ++o) {
            const int v = frame.f.pixels[o];
            if (v == 0x37) continue;
            ASSERT_TRUE(v == 254 || v == 255) << "page " << page << " offset " << o;
            (v == 255 ? face : shadow)++;
            min_y = std::min(min_y, o / 320);
            max_y = std::max(max_y, o / 320);
            min_x = std::min(min_x, o % 320);
            max_x = std::max(max_x, o % 320);
        }
        SCOPED_TRACE(page);
        EXPECT_GT(face, 1000);
        EXPECT_GT(shadow, 500);
        EXPECT_GE(min_y, 10);
        EXPECT_LE(max_y, 184);
        EXPECT_GE(min_x, 11);
        EXPECT_LE(max_x, 306);
    }
}

TEST(Pages, BlankRecordsLeaveNoInkAndDrawingTwiceChangesNothing) {
    static Frame frame(0x37);
    for (int r : {2, 8, 9, 13}) {
        intro::draw_text_line(frame.f, testing_tables::host_cells(), intro::kCompiledPages.page1[r - 1].bytes, 255, 254);
    }
    for (std::uint8_t v : frame.f.pixels) ASSERT_EQ(v, 0x37);

    static Frame once(0x37), twice(0x37);
    for (int page : {1, 2}) {
        intro::draw_page(once.f, testing_tables::host_cells(), page);
        intro::draw_page(twice.f, testing_tables::host_cells(), page);
        intro::draw_page(twice.f, testing_tables::host_cells(), page);
        EXPECT_EQ(std::memcmp(once.f.pixels, twice.f.pixels, 64000), 0) << page;
    }
}

TEST(Pages, OrientedStandsFromColumn234OnRow99) {
    static Frame frame(0x37);
    intro::draw_text_line(frame.f, testing_tables::host_cells(), intro::kCompiledPages.page1[13].bytes, 255, 254);
    int min_x = 999;
    for (int o = 0; o < 64000; ++o) {
        if (frame.f.pixels[o] == 0x37) continue;
        EXPECT_GE(o / 320, 99);
        EXPECT_LE(o / 320, 107);
        min_x = std::min(min_x, o % 320);
    }
    EXPECT_GE(min_x, 235);  // "o" at x = 234; column 0 of every cell is background
    EXPECT_LE(min_x, 237);
}

}  // namespace
