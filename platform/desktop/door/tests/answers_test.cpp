// The caller's answers against the replies that CTerm's documentation gives
// (CSI = 67;84;101;114;109;... c, CSI < 0 ; ... c, CSI ? 2 ; 0 ; Px ; Py S)
// and that other terminals give (CSI ? ... c), with keys typed among them;
// and the picture each caller gets.
#include "platform/desktop/door/answers.h"

#include <gtest/gtest.h>

#include <string>

namespace door {
namespace {

struct Heard {
    Answers answers;
    std::string typed;
};

Heard hear(const std::string& bytes) {
    AnswerReader reader;
    Heard h;
    for (char c : bytes) reader.feed(static_cast<std::uint8_t>(c), h.typed);
    reader.finish(h.typed);
    h.answers = reader.answers();
    return h;
}

TEST(AnswerReader, TellsEachTerminalApart) {
    struct Case {
        const char* what;
        std::string bytes;
        bool attributes, cterm, cterm_attributes, pixels;
        int width, height;
    } cases[] = {
        {"CTerm 1.156", "\x1b[=67;84;101;114;109;1;156c", true, true, false, false, 0, 0},
        {"CTerm with pixel operations", "\x1b[=67;84;101;114;109;1;316c\x1b[?2;0;640;400S\x1b[<0;1;2;3;4;5;6;7c", true,
         true, true, true, 640, 400},
        {"CTerm without them", "\x1b[=67;84;101;114;109;1;156c\x1b[<0;1;2;3c", true, true, true, false, 0, 0},
        {"a VT220 with sixel", "\x1b[?62;4;22c", true, false, false, false, 0, 0},
        {"another terminal's = answer", "\x1b[=1;2;3;4;5c", true, false, false, false, 0, 0},
        {"silence", "", false, false, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        const Heard h = hear(c.bytes);
        EXPECT_EQ(h.typed, "") << c.what;
        EXPECT_EQ(h.answers.attributes, c.attributes) << c.what;
        EXPECT_EQ(h.answers.cterm, c.cterm) << c.what;
        EXPECT_EQ(h.answers.cterm_attributes, c.cterm_attributes) << c.what;
        EXPECT_EQ(h.answers.pixel_operations, c.pixels) << c.what;
        EXPECT_EQ(h.answers.width_px, c.width) << c.what;
        EXPECT_EQ(h.answers.height_px, c.height) << c.what;
    }
}

TEST(AnswerReader, KeysAreKeptInOrderAndAnswersNeverBecomeKeys) {
    struct Case {
        const char* what;
        std::string bytes, typed;
    } cases[] = {
        {"keys around an answer", "a\x1b[=67;84;101;114;109;1;156cb", "ab"},
        {"an arrow is a key", "\x1b[A\x1b[?62;4c", "\x1b[A"},
        {"a function key with numbers", "\x1b[15~", "\x1b[15~"},
        {"Escape, then a key", "\x1b" "x", "\x1bx"},
        {"Escape alone, at the end", "\x1b", "\x1b"},
        {"an answer of a kind not asked for", "\x1b[>41;380;0cq", "q"},
        {"a control byte inside a sequence ends it as typed input", "\x1b[=6\x03", "\x1b[=6\x03"},
        {"a 0xFF data byte", "\xff", "\xff"},
    };
    for (const Case& c : cases) EXPECT_EQ(hear(c.bytes).typed, c.typed) << c.what;
}

TEST(AnswerReader, AnOverlongSequenceIsHandedBackAndHoldsNothing) {
    const std::string endless = "\x1b[=" + std::string(200, '1');
    AnswerReader reader;
    std::string typed;
    for (char c : endless) reader.feed(static_cast<std::uint8_t>(c), typed);
    // Everything but the bytes after the last cut is out already.
    EXPECT_GE(typed.size(), endless.size() - AnswerReader::kMaxSequence);
    reader.finish(typed);
    EXPECT_EQ(typed, endless);
    EXPECT_FALSE(reader.answers().attributes);
}

TEST(ChoosePicture, SixelForACTermWithPixelOperationsTextOtherwise) {
    Answers cterm_pixels;
    cterm_pixels.attributes = cterm_pixels.cterm = cterm_pixels.cterm_attributes = true;
    cterm_pixels.pixel_operations = true;
    Answers cterm = cterm_pixels;
    cterm.pixel_operations = false;
    Answers other;
    other.attributes = true;

    // 80 x 25 cells of CTerm's 8 x 16 font: 640 x 400, the screen at 2 x 2.
    const Picture p = choose_picture(cterm_pixels, 80, 25, false);
    EXPECT_EQ(p.kind, Kind::sixel);
    EXPECT_EQ(p.sixel.scale_x, 2);
    EXPECT_EQ(p.sixel.scale_y, 2);
    EXPECT_EQ(p.sixel.left + p.sixel.top + p.sixel.offset_x + p.sixel.offset_y, 0);

    // A screen it says is 1056 x 960 (132 x 60 cells): the (3, 4) step of
    // the ladder, 960 x 800, centred: (1056 - 960) / 2 = 48, (960 - 800) / 2 = 80.
    Answers large = cterm_pixels;
    large.width_px = 1056;
    large.height_px = 960;
    const Picture q = choose_picture(large, 132, 60, false);
    EXPECT_EQ(q.kind, Kind::sixel);
    EXPECT_EQ(q.sixel.scale_x, 3);
    EXPECT_EQ(q.sixel.offset_x, 48);
    EXPECT_EQ(q.sixel.scale_y, 4);
    EXPECT_EQ(q.sixel.offset_y, 80);

    // Too few pixels for even 320 x 200: text.
    Answers small = cterm_pixels;
    small.width_px = 300;
    small.height_px = 200;
    EXPECT_EQ(choose_picture(small, 40, 12, false).kind, Kind::text);

    const Picture t = choose_picture(cterm, 80, 25, false);
    EXPECT_EQ(t.kind, Kind::text);
    EXPECT_EQ(t.colours, terminal::Colours::true_colour);
    EXPECT_EQ(t.charset, terminal::Charset::cp437);

    for (const Answers& a : {other, Answers{}}) {
        const Picture u = choose_picture(a, 80, 25, true);
        EXPECT_EQ(u.kind, Kind::text);
        EXPECT_EQ(u.colours, terminal::Colours::ansi_16);
        EXPECT_EQ(u.charset, terminal::Charset::utf8);
    }
}

}  // namespace
}  // namespace door
