// Where a keystroke ends: each is followed by typed-ahead bytes that must stay.
#include "terminal/keys.h"

#include <gtest/gtest.h>

#include <string>

namespace terminal {
namespace {

// Bytes fed until the keystroke is whole (a reader would stop at `soon` when
// nothing follows at once; here something always follows).
std::size_t keystroke_length(const std::string& input, bool utf8 = true) {
    KeyReader key(utf8);
    for (std::size_t i = 0; i < input.size(); ++i) {
        const KeyReader::Next next = key.feed(static_cast<std::uint8_t>(input[i]));
        if (next == KeyReader::Next::whole) return i + 1;
        if (next == KeyReader::Next::apart) return i;
    }
    return input.size();
}

TEST(KeyReader, TakesExactlyOneKeystroke) {
    const std::pair<const char*, std::string> keys[] = {
        {"q", "q"},
        {"Enter", "\r"},
        {"Ctrl+C", "\x03"},
        {"e acute", "\xc3\xa9"},
        {"euro sign", "\xe2\x82\xac"},
        {"emoji", "\xf0\x9f\x98\x80"},
        {"Up", "\x1b[A"},
        {"F5", "\x1b[15~"},
        {"Ctrl+Right", "\x1b[1;5C"},
        {"F1, application keypad", "\x1bOP"},
        {"F1, Linux console", "\x1b[[A"},
        {"Alt+x", "\x1bx"},
        {"Alt+e acute", "\x1b\xc3\xa9"},
    };
    for (const auto& [name, bytes] : keys) {
        EXPECT_EQ(keystroke_length(bytes + "ab\x1b[B"), bytes.size()) << name;
    }
    // Enter as telnet clients send it.
    EXPECT_EQ(keystroke_length("\r\nab"), 2u);
    EXPECT_EQ(keystroke_length(std::string("\r\0ab", 4)), 2u);
    // In code page 437 every byte is a key: 0xC3 is no UTF-8 lead there.
    EXPECT_EQ(keystroke_length("\xc3\xa9", false), 1u);
    EXPECT_EQ(keystroke_length("\xf0\x9f\x98\x80", false), 1u);
}

TEST(KeyReader, EscapeAloneIsWholeUnlessMoreFollowsAtOnce) {
    KeyReader key;
    EXPECT_EQ(key.feed(0x1B), KeyReader::Next::soon);
    EXPECT_EQ(key.feed('['), KeyReader::Next::more);
}

TEST(KeyReader, AnEndlessSequenceIsCut) {
    EXPECT_EQ(keystroke_length("\x1b[" + std::string(100, '1')), static_cast<std::size_t>(kMaxKeyBytes));
}

}  // namespace
}  // namespace terminal
