// The two text pages: their layout, and what drawing them does to a frame.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/tables.h"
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

TEST(Pages, LayoutOfTheRecords) {
    const int rows1[] = {16, 22, 33, 44, 55, 66, 77, 88, 99, 154, 165, 176, 143, 99, 110};
    const int lengths1[] = {28, 0, 36, 35, 36, 27, 30, 4, 4, 44, 33, 35, 3, 37, 36};
    const int rows2[] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 160, 170};
    const int lengths2[] = {42, 36, 44, 35, 8, 35, 30, 9, 29, 42, 37, 43, 42, 29, 37, 43};
    const intro::TextPage p1 = intro::text_page(1), p2 = intro::text_page(2);
    ASSERT_EQ(p1.count, 15);
    ASSERT_EQ(p2.count, 16);
    for (int i = 0; i < 15; ++i) {
        EXPECT_EQ(p1.lines[i].bytes[0], 5) << "page 1 record " << i + 1;
        EXPECT_EQ(p1.lines[i].bytes[1], rows1[i]) << "page 1 record " << i + 1;
        EXPECT_EQ(chars(p1.lines[i]).size(), static_cast<std::size_t>(lengths1[i])) << "page 1 record " << i + 1;
    }
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(p2.lines[i].bytes[0], 5) << "page 2 record " << i + 1;
        EXPECT_EQ(p2.lines[i].bytes[1], rows2[i]) << "page 2 record " << i + 1;
        EXPECT_EQ(chars(p2.lines[i]).size(), static_cast<std::size_t>(lengths2[i])) << "page 2 record " << i + 1;
    }
}

TEST(Pages, FixedLabelsStandInTheirPlaces) {
    struct Label {
        int page, record, at;
        std::string text;
    };
    const Label labels[] = {
        {1, 1, 0, std::string(10, ' ') + "\xAF\xAF  "},
        {1, 1, 23, " \xAE\xAE  "},
        {1, 3, 0, " sysops    : "},
        {1, 3, 22, "."},
        {1, 4, 0, std::string(13, ' ')},
        {1, 5, 0, " co-sysops : "},
        {1, 10, 0, "NoDE [1] "},
        {1, 10, 25, " USR VI 33.6       "},
        {1, 11, 0, "NoDE [2] "},
        {1, 11, 25, " USR V34"},
        {1, 12, 0, "NoDE [3] "},
        {1, 12, 22, " ZOLTRIX VFC "},
        {1, 14, 0, std::string(28, ' ') + "oriented "},
        {1, 15, 0, std::string(11, ' ') + "DEMOS/PPE/UNDERGROUND/ART"},
        {2, 1, 0, std::string(10, ' ') + "-= WORLD HQ FOR =-" + std::string(14, ' ')},
        {2, 4, 15, " & some others      "},
        {2, 6, 0, std::string(10, ' ') + "-= EUROPE HQ FOR =-      "},
        {2, 9, 0, std::string(10, ' ') + "-= FRENCH HQ FOR =-"},
        {2, 14, 0, std::string(10, ' ') + "& many others ..   "},
        {2, 15, 0, "    -= DISTRIBUTION SITES FOR =-     "},
        {2, 16, 32, "...        "},
    };
    for (const Label& l : labels) {
        const std::string s = chars(intro::text_page(l.page).lines[l.record - 1]);
        EXPECT_EQ(s.substr(l.at, l.text.size()), l.text) << "page " << l.page << " record " << l.record;
    }
    // Blank and empty records are blanks only.
    for (int r : {8, 9, 13}) EXPECT_EQ(chars(intro::kPage1[r - 1]).find_first_not_of(' '), std::string::npos);
    for (int r : {5, 8}) EXPECT_EQ(chars(intro::kPage2[r - 1]).find_first_not_of(' '), std::string::npos);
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
        intro::draw_text_line(frame.f, testing_tables::host_cells(), intro::kPage1[r - 1].bytes, 255, 254);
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
    intro::draw_text_line(frame.f, testing_tables::host_cells(), intro::kPage1[13].bytes, 255, 254);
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
