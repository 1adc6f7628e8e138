// UTF-8 read strictly, and text from outside made safe for one line.
#include <gtest/gtest.h>

#include <string>

#include "platform/shared/plain_text.h"
#include "platform/shared/utf8.h"

namespace {

TEST(Utf8, DecodesShortestFormsAndRefusesTheRest) {
    const struct {
        const char* what;
        std::string bytes;
        int length;  // 0: not UTF-8
        char32_t c;
    } cases[] = {
        {"ASCII", "A", 1, U'A'},
        {"two bytes", "\xC3\xA9", 2, U'\u00E9'},
        {"three bytes", "\xE2\x94\x80", 3, U'\u2500'},
        {"four bytes, the last code point", "\xF4\x8F\xBF\xBF", 4, U'\U0010FFFF'},
        {"overlong slash", "\xC0\xAF", 0, 0},
        {"overlong three bytes", "\xE0\x80\xAF", 0, 0},
        {"a surrogate", "\xED\xA0\x80", 0, 0},
        {"past U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
        {"a lone continuation byte", "\x80", 0, 0},
        {"cut off", "\xE2\x94", 0, 0},
        {"F5h", "\xF5\x80\x80\x80", 0, 0},
    };
    for (const auto& c : cases) {
        char32_t got = 0;
        EXPECT_EQ(utf8::decode(c.bytes, 0, got), c.length) << c.what;
        if (c.length != 0) {
            EXPECT_EQ(got, c.c) << c.what;
        }
        EXPECT_EQ(utf8::valid(c.bytes), c.length != 0) << c.what;
    }
    int line = 0, column = 0;
    unsigned bad = 0;
    ASSERT_TRUE(utf8::find_bad("ab\n\xC3\xA9z\xFF", line, column, bad));
    EXPECT_EQ(line, 2);
    EXPECT_EQ(column, 3);  // after a character of two bytes
    EXPECT_EQ(bad, 0xFFu);
    EXPECT_FALSE(utf8::find_bad("plain\n", line, column, bad));
}

TEST(PlainText, EscapesWhatWouldBreakOrHideALine) {
    const struct {
        std::string text, shown;
    } cases[] = {
        {"plain path/x.toml", "plain path/x.toml"},
        {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
        {"\x1b[31mred", "\\u001B[31mred"},
        {"del\x7f", "del\\u007F"},
        {"C1 \xC2\x9B", "C1 \\u009B"},
        {"right-to-left \xE2\x80\xAE", "right-to-left \\u202E"},
        {"tag \xF3\xA0\x80\x81", "tag \\U000E0001"},
        {"caf\xC3\xA9 \xE2\x94\x80", "caf\xC3\xA9 \xE2\x94\x80"},  // printable characters stay
        {"bad \xFF\xC0\xAF", "bad \\xFF\\xC0\\xAF"},
    };
    for (const auto& c : cases) EXPECT_EQ(plain_text::of(c.text), c.shown) << c.text;
}

TEST(PlainText, CutsAtTheLimitBetweenCharactersAndSaysSo) {
    EXPECT_EQ(plain_text::of("abcdef", 6), "abcdef");
    EXPECT_EQ(plain_text::of("abcdef", 4), "abcd...");
    // A character of two bytes that starts before the limit is kept whole.
    EXPECT_EQ(plain_text::of("ab\xC3\xA9xy", 3), "ab\xC3\xA9...");
    EXPECT_EQ(plain_text::of("", 0), "");
    EXPECT_EQ(plain_text::code_point(U'\u001B'), "U+001B");
    EXPECT_EQ(plain_text::code_point(U'\U0001F600'), "U+1F600");
}

}  // namespace
