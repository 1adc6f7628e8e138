// What every terminal session shares: its frames and layout, how it takes
// the screen and gives it back, CTerm's sixel scrolling, its input and one
// keystroke taken, over a scripted pipe.
#include "terminal/session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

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
    enter_screen(Takeover{.alternate = true}, enter);
    leave_screen(Takeover{.alternate = true}, "<clear images>", leave);
    EXPECT_EQ(enter, "\x1b[?1049h\x1b[?25l\x1b[?7l");
    // An image cut short is ended before its images go, synchronized output
    // after them, and the alternate screen last.
    EXPECT_EQ(leave, "\x1b\\<clear images>\x1b[?2026l\x1b[0m\x1b[?25h\x1b[?7h\x1b[?1049l");

    // The caller's own screen is cleared instead; no ST where no image was drawn.
    enter.clear();
    leave.clear();
    enter_screen(Takeover{.images = false}, enter);
    leave_screen(Takeover{.images = false}, "", leave);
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
        const Takeover cterm{.alternate = pm % 2 == 0, .cterm_sixel = true, .sixel_scrolling = pm};
        std::string enter, leave;
        enter_screen(cterm, enter);
        leave_screen(cterm, "", leave);
        EXPECT_TRUE(enter.ends_with("\x1b[?80h")) << pm;
        EXPECT_TRUE(leave.ends_with(std::string(want[pm]) + (cterm.alternate ? "\x1b[?1049l" : ""))) << pm;
    }
    std::string other;
    enter_screen(Takeover{.alternate = true}, other);
    leave_screen(Takeover{.alternate = true}, "", other);
    EXPECT_EQ(other.find("?80"), std::string::npos) << "no CTerm picture, no mode 80";
    EXPECT_EQ(other.find("?33"), std::string::npos) << "no iCE colours asked for, none set";
}

// iCE colours: a CTerm's blink bit a bright background from entering to
// leaving, and set or reset as a new picture takes them or not.
TEST(SessionScreen, IceColoursFromEnteringToLeaving) {
    const Takeover ice{.images = false, .ice = true}, plain{.images = false};
    std::string enter, leave, on, off, same;
    enter_screen(ice, enter);
    leave_screen(ice, "", leave);
    EXPECT_EQ(enter, "\x1b[?25l\x1b[?7l\x1b[?33h");
    EXPECT_EQ(leave, "\x1b[?2026l\x1b[0m\x1b[2J\x1b[H\x1b[?25h\x1b[?7h\x1b[?33l");
    change_screen(plain, ice, on);
    change_screen(ice, plain, off);
    change_screen(ice, ice, same);
    EXPECT_EQ(on, "\x1b[?33h");
    EXPECT_EQ(off, "\x1b[?33l");
    EXPECT_EQ(same, "");
}

TEST(SessionKey, ExactlyOneKeystrokeIsTaken) {
    const struct {
        const char* name;
        std::string typed;    // what the reply reader had handed back
        std::string arrives;  // what more() brings, a byte a call
        std::size_t asked;    // how many times more() is asked
        bool utf8 = true;     // the terminal's characters: UTF-8, else code page 437
    } cases[] = {
        {"one letter, the next left", "ab", "c", 0},
        {"Escape handed back alone", "\x1b", "[A", 0},
        {"an arrow, whole", "\x1b[A", "x", 0},
        {"an arrow cut after ESC [", "\x1b[", "Ax", 1},
        {"a UTF-8 character in pieces", "\xc3", "\xa9x", 1},
        {"the rest never comes", "\x1b[1;", "", 1},
        // Code page 437: every byte is a key, a UTF-8 lead too.
        {"code page 437's 0xC3", "\xc3", "\xa9x", 0, false},
        {"code page 437's full block", "\xdb", "\xdb", 0, false},
        // Enter: CR, its LF or NUL the pipe's to take (more() is told).
        {"CR", "\r", "\nx", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string typed = c.typed;
        std::size_t asked = 0;
        take_key(typed, c.utf8, [&](std::string& t, bool enter) {
            EXPECT_EQ(enter, c.typed == "\r");
            if (enter) return ++asked, false;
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

// A terminal behind a pipe: what reached it, what waits in the pipe's
// queue, whether it takes in what is sent, and what it types (0xFE stands
// for a byte the pipe uses itself, as telnet's are).
struct Scripted {
    std::string shown, unsent, input;
    std::size_t read_at = 0, reads = 0;
    bool takes = true, gone = false;
} g_terminal;

const Pipe kScripted{
    [](std::string_view bytes) { g_terminal.unsent.append(bytes); },
    [] {
        if (g_terminal.takes) {
            g_terminal.shown += g_terminal.unsent;
            g_terminal.unsent.clear();
        }
        return g_terminal.unsent.empty();
    },
    [] { g_terminal.unsent.clear(); },
    [](const char* bytes, std::size_t count) { g_terminal.shown.append(bytes, count); },
    [](std::uint8_t& byte) {
        if (g_terminal.gone) return PipeRead::gone;
        if (g_terminal.read_at == g_terminal.input.size()) return PipeRead::none;
        ++g_terminal.reads;
        byte = static_cast<std::uint8_t>(g_terminal.input[g_terminal.read_at++]);
        return byte == 0xFE ? PipeRead::used : PipeRead::data;
    },
    [](int) { return g_terminal.gone || g_terminal.read_at < g_terminal.input.size(); },
    nullptr,
};

struct Picture {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kScreenWidth * kScreenHeight, 100);
    std::uint32_t colours[256] = {};
    Picture() {
        for (int e = 0; e < 256; ++e) colours[e] = static_cast<std::uint32_t>(e) * 0x010101u;
    }
};

Area text_area(Colours colours) {
    Area area;
    area.cols = 80;
    area.rows = 25;
    area.cell_width = 8;
    area.cell_height = 16;
    area.colours = colours;
    return area;
}

TEST(SessionLayout, ClearsToBlackInTheAreasColoursAndHalfBlocksStandIn) {
    const struct {
        Colours colours;
        const char* clear;
        bool cterm;
    } cases[] = {{Colours::true_colour, "\x1b[0;48;2;0;0;0m\x1b[2J", false},
                 {Colours::palette_256, "\x1b[0;48;5;16m\x1b[2J", false},
                 {Colours::ansi_16, "\x1b[0;40m\x1b[2J", false},
                 // CTerm hides the images drawn on a page cleared in a 24-bit colour.
                 {Colours::true_colour, "\x1b[0;40m\x1b[2J", true}};
    const Picture picture;
    for (const auto& c : cases) {
        Frames frames;
        Area area = text_area(c.colours);
        area.sixel.from_page_corner = c.cterm;
        frames.lay_out(kTextMode, area);
        std::string out;
        frames.encode(picture.pixels.data(), picture.colours, out);
        EXPECT_EQ(out.rfind(std::string(kFrameBegins) + c.clear, 0), 0u) << c.clear;
    }
    // 40 x 12 cells of 8 x 16 pixels are 320 x 192: no room for the screen's
    // 200 rows of sixel.
    Area small = text_area(Colours::palette_256);
    small.cols = 40;
    small.rows = 12;
    Frames frames;
    frames.lay_out(kSixelMode, small);
    EXPECT_EQ(frames.drawing().mode, &kBlocksMode);
    frames.lay_out(kSixelMode, text_area(Colours::palette_256));  // 640 x 400: the screen at 2 x 2
    EXPECT_EQ(frames.drawing().mode, &kSixelMode);
}

// A frame goes once the pipe has taken the last one, else it is skipped;
// the first after a layout always goes, after the end of a frame cut short
// (but for the first layout, when nothing was cut).
TEST(SessionFrames, SkippedWhileThePipeIsFullAndAlwaysSentAfterALayout) {
    g_terminal = Scripted{};
    Session session(kScripted, Reading{4096, true, nullptr});
    session.start(Takeover{.alternate = true});
    Picture picture;
    session.lay_out(kTextMode, text_area(Colours::ansi_16));
    session.show(picture.pixels.data(), picture.colours);
    EXPECT_EQ(g_terminal.shown.rfind(std::string(kFrameBegins) + "\x1b[0;40m\x1b[2J", 0), 0u);
    EXPECT_TRUE(g_terminal.shown.ends_with(kFrameEnds));

    session.show(picture.pixels.data(), picture.colours);
    EXPECT_TRUE(g_terminal.unsent.empty()) << "nothing changed: nothing sent";

    g_terminal.takes = false;
    picture.pixels.assign(picture.pixels.size(), 0);
    session.show(picture.pixels.data(), picture.colours);
    const std::string held = g_terminal.unsent;
    EXPECT_FALSE(held.empty());
    picture.pixels.assign(picture.pixels.size(), 255);
    session.show(picture.pixels.data(), picture.colours);
    EXPECT_TRUE(g_terminal.unsent == held) << "a frame while the last is not taken is skipped";

    session.lay_out(kTextMode, text_area(Colours::ansi_16));
    session.show(picture.pixels.data(), picture.colours);
    const std::string cut_short = std::string("\x1b\\") + kFrameEnds;
    EXPECT_EQ(g_terminal.unsent.rfind(cut_short + kFrameBegins + "\x1b[0;40m\x1b[2J", 0), 0u)
        << "the held frame dropped, and the new layout's first frame sent";
}

// Paced by the terminal's answers, each frame ends with a position report's
// question and the next goes only once it is answered; the answers still
// owed at the end are read, up to a keystroke.
TEST(SessionFrames, PacedByTheTerminalsAnswers) {
    g_terminal = Scripted{};
    Session session(kScripted, Reading{4096, true, nullptr});
    session.start(Takeover{});
    session.pace_by_answers(true);
    Picture picture;
    session.lay_out(kTextMode, text_area(Colours::ansi_16));
    session.show(picture.pixels.data(), picture.colours);
    EXPECT_TRUE(g_terminal.shown.ends_with(std::string(kFrameEnds) + kAskPosition));
    EXPECT_TRUE(session.answers_owed());

    const std::size_t first = g_terminal.shown.size();
    picture.pixels.assign(picture.pixels.size(), 0);
    session.show(picture.pixels.data(), picture.colours);
    EXPECT_EQ(g_terminal.shown.size(), first) << "a frame before the last one's answer is skipped";

    g_terminal.input = "\x1b[25;80R";
    session.show(picture.pixels.data(), picture.colours);
    EXPECT_GT(g_terminal.shown.size(), first) << "the answer came: the frame goes";
    EXPECT_TRUE(g_terminal.shown.ends_with(kAskPosition));
    EXPECT_EQ(session.typed(), "") << "an answer is no key";

    // At the end: the owed answer is read; a keystroke before it stops that.
    g_terminal.input += "\x1b[25;80R";
    EXPECT_TRUE(session.take_owed_answers(50));
    EXPECT_FALSE(session.answers_owed());
    picture.pixels.assign(picture.pixels.size(), 255);
    session.show(picture.pixels.data(), picture.colours);
    g_terminal.input += "q\x1b[25;80R";
    EXPECT_TRUE(session.take_owed_answers(50));
    EXPECT_EQ(session.typed(), "q");
    EXPECT_TRUE(session.answers_owed());
}

TEST(SessionInput, ALookIsBoundedAndEndsAtAKeystroke) {
    g_terminal = Scripted{};
    Session session(kScripted, Reading{4096, true, nullptr});
    session.start(Takeover{});
    g_terminal.input = std::string(5000, '\xfe') + "ab";
    EXPECT_TRUE(session.take_input(0, Session::Until::keystroke));
    EXPECT_EQ(g_terminal.reads, 4096u) << "a flood is taken a bounded piece at a look";
    EXPECT_EQ(session.typed(), "");
    bool here = false;
    EXPECT_TRUE(session.key_typed(here));
    EXPECT_TRUE(here);
    EXPECT_EQ(session.typed(), "a");
    EXPECT_EQ(g_terminal.read_at, 5001u) << "what follows the keystroke stays unread";

    // An answer is no keystroke, and the keystroke after it still is one.
    g_terminal = Scripted{};
    g_terminal.input = "\x1b[?62;4c\x1b[Az";
    session.start(Takeover{});
    EXPECT_TRUE(session.key_typed(here));
    EXPECT_TRUE(session.answers().attributes);
    session.take_typed_key();
    EXPECT_EQ(session.typed(), "");
    EXPECT_EQ(g_terminal.input.substr(g_terminal.read_at), "z");

    g_terminal.gone = true;
    EXPECT_FALSE(session.take_input(0, Session::Until::keystroke));
    EXPECT_FALSE(session.key_typed(here));
    EXPECT_FALSE(here);
}

// Where a key's bytes come together, ESC with nothing behind it is the
// Escape key at once; over a link that may cut a sequence apart, only once
// its rest has passed.
TEST(SessionInput, EscapeAloneIsAKeyAtOnceOnlyWhereKeysComeWhole) {
    for (const bool whole : {true, false}) {
        SCOPED_TRACE(whole);
        g_terminal = Scripted{};
        g_terminal.input = "\x1b";
        Session session(kScripted, Reading{4096, whole, nullptr});
        session.start(Takeover{});
        session.take_input(0, Session::Until::keystroke);
        EXPECT_EQ(session.typed(), whole ? "\x1b" : "");
        std::this_thread::sleep_for(std::chrono::milliseconds(ReplyReader::kKeyRestMs + 10));
        session.take_input(0, Session::Until::keystroke);
        EXPECT_EQ(session.typed(), "\x1b");
    }
}

}  // namespace
}  // namespace terminal
