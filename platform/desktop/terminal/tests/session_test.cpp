// What every terminal session shares: its frames, how it takes the screen
// and gives it back, CTerm's sixel scrolling, and one keystroke taken.
#include "platform/desktop/terminal/session.h"

#include <gtest/gtest.h>

#include <string>

namespace terminal {
namespace {

TEST(SessionFrames, WrappedInSynchronizedOutputAndNothingWhenNothingChanged) {
    std::string out = "earlier";
    FrameStart start = begin_frame(out, "");
    end_frame(out, start);
    EXPECT_EQ(out, "earlier") << "no clear, no content: no bytes";

    start = begin_frame(out, "\x1b[2J");
    end_frame(out, start);
    EXPECT_EQ(out, "earlier\x1b[?2026h\x1b[2J\x1b[?2026l") << "a clear alone is a frame";

    out.clear();
    start = begin_frame(out, "");
    out += "cells";
    end_frame(out, start);
    EXPECT_EQ(out, "\x1b[?2026hcells\x1b[?2026l");
}

TEST(SessionScreen, EnteredAndGivenBackForEitherScreen) {
    std::string enter, leave;
    enter_screen(Screen{.alternate = true}, enter);
    leave_screen(Screen{.alternate = true}, "<clear images>", leave);
    EXPECT_EQ(enter, "\x1b[?1049h\x1b[?25l\x1b[?7l");
    // An image cut short is ended before its images go, synchronized output
    // after them, and the alternate screen last.
    EXPECT_EQ(leave, "\x1b\\<clear images>\x1b[?2026l\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l");

    // The caller's own screen is cleared instead; no ST where no image was drawn.
    enter.clear();
    leave.clear();
    enter_screen(Screen{.images = false}, enter);
    leave_screen(Screen{.images = false}, "", leave);
    EXPECT_EQ(enter, "\x1b[?25l\x1b[?7l");
    EXPECT_EQ(leave, "\x1b[?2026l\x1b[0m\x1b[2J\x1b[H\x1b[?25h\x1b[?7h");
}

// Sixel scrolling off while drawing; on leaving, the mode the terminal
// reported (DECRPM Pm), its default (reset) where it did not answer.
TEST(SixelScrolling, PutBackAsReportedElseTheDefault) {
    EXPECT_STREQ(kSixelScrollingOff, "\x1b[?80h");
    // DECRPM: 0 not recognised, 1 set, 2 reset, 3 permanently set, 4 permanently reset.
    const char* const want[] = {"\x1b[?80l", "\x1b[?80h", "\x1b[?80l", "\x1b[?80h", "\x1b[?80l"};
    for (int pm = 0; pm <= 4; ++pm) {
        EXPECT_STREQ(sixel_scrolling_restore(pm), want[pm]) << pm;
        const Screen cterm{.alternate = pm % 2 == 0, .cterm_sixel = true, .sixel_scrolling = pm};
        std::string enter, leave;
        enter_screen(cterm, enter);
        leave_screen(cterm, "", leave);
        EXPECT_TRUE(enter.ends_with("\x1b[?80h")) << pm;
        EXPECT_TRUE(leave.ends_with(std::string(want[pm]) + (cterm.alternate ? "\x1b[?1049l" : ""))) << pm;
    }
    std::string other;
    enter_screen(Screen{.alternate = true}, other);
    leave_screen(Screen{.alternate = true}, "", other);
    EXPECT_EQ(other.find("?80"), std::string::npos) << "no CTerm picture, no mode 80";
}

TEST(SessionKey, ExactlyOneKeystrokeIsTaken) {
    const struct {
        const char* name;
        std::string typed;    // what the reply reader had handed back
        std::string arrives;  // what more() brings, a byte a call
        std::size_t asked;    // how many times more() is asked
    } cases[] = {
        {"one letter, the next left", "ab", "c", 0},
        {"Escape handed back alone", "\x1b", "[A", 0},
        {"an arrow, whole", "\x1b[A", "x", 0},
        {"an arrow cut after ESC [", "\x1b[", "Ax", 1},
        {"a UTF-8 character in pieces", "\xc3", "\xa9x", 1},
        {"the rest never comes", "\x1b[1;", "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string typed = c.typed;
        std::size_t asked = 0;
        take_key(typed, [&](std::string& t) {
            if (asked >= c.arrives.size()) return ++asked, false;
            t += c.arrives[asked++];
            return true;
        });
        EXPECT_EQ(asked, c.asked);
        EXPECT_TRUE(typed.empty());
    }
}

TEST(SessionInput, AnUnfinishedSequenceEndsAfterItsRest) {
    // ESC [ 1 ; with nothing after it for a key's rest is typed input; the
    // answer cut off for its rest is dropped, and a byte after the gap
    // starts anew.
    Input input;
    for (const char b : std::string("\x1b[1;")) input.feed(static_cast<std::uint8_t>(b), 1000);
    input.settle(1000 + ReplyReader::kKeyRestMs - 1);
    EXPECT_EQ(input.typed(), "");
    input.settle(1000 + ReplyReader::kKeyRestMs);
    EXPECT_EQ(input.typed(), "\x1b[1;");

    Input answer;
    for (const char b : std::string("\x1b[?62;4")) answer.feed(static_cast<std::uint8_t>(b), 1000);
    answer.feed('x', 1000 + ReplyReader::kAnswerRestMs);
    EXPECT_EQ(answer.typed(), "x");
    EXPECT_FALSE(answer.answers().attributes);

    Input escape;
    escape.feed(0x1b, 0);
    escape.end_escape();
    EXPECT_EQ(escape.typed(), "\x1b");
}

}  // namespace
}  // namespace terminal
