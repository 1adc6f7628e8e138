// What the terminal's answers say, the keys typed between them, and the mode
// chosen from them.
#include "terminal/detect.h"

#include "terminal/description.h"
#include "terminal/modes.h"

#include <gtest/gtest.h>

#include <string>

namespace terminal {
namespace {

struct Read {
    Answers answers;
    std::string typed;
};

Read read_all(const std::string& bytes) {
    ReplyReader reader;
    Read r;
    for (char c : bytes) reader.feed(static_cast<std::uint8_t>(c), r.typed);
    reader.finish(r.typed);
    r.answers = reader.answers();
    return r;
}

TEST(Replies, EachAnswerSaysWhatItShould) {
    // xterm -ti vt340: class 63 with sixel (4) among its attributes.
    Read r = read_all("\x1b[?1;0;256S\x1b[4;408;640t\x1b[6;17;8t\x1b[?63;1;2;4;6;9;15;22c");
    EXPECT_TRUE(r.answers.attributes);
    EXPECT_TRUE(r.answers.sixel);
    EXPECT_FALSE(r.answers.kitty);
    EXPECT_EQ(r.answers.colour_registers, 256);
    EXPECT_EQ(r.answers.width_px, 640);
    EXPECT_EQ(r.answers.height_px, 408);
    EXPECT_EQ(r.answers.cell_width, 8);
    EXPECT_EQ(r.answers.cell_height, 17);
    EXPECT_EQ(r.typed, "");

    // kitty: the graphics query answered OK, no sixel.
    r = read_all("\x1b_Gi=31;OK\x1b\\\x1b[4;600;800t\x1b[?62;c");
    EXPECT_TRUE(r.answers.kitty);
    EXPECT_FALSE(r.answers.sixel);
    EXPECT_TRUE(r.answers.attributes);
    EXPECT_EQ(r.typed, "");

    // A graphics error, and a class of 4 (VT132) that is not the attribute.
    r = read_all("\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?4;6c");
    EXPECT_FALSE(r.answers.kitty);
    EXPECT_FALSE(r.answers.sixel);
    EXPECT_EQ(r.typed, "");

    // CTerm's attributes (its revision after "CTerm") close the detection;
    // another attributes answer with '=' is not CTerm's, and like every
    // answer it is dropped, never typed.
    r = read_all("\x1b[=67;84;101;114;109;1;316c");
    EXPECT_TRUE(r.answers.cterm);
    EXPECT_TRUE(r.answers.attributes);
    EXPECT_FALSE(r.answers.sixel);
    EXPECT_EQ(r.typed, "");
    r = read_all("\x1b[=67;84;101;114c");
    EXPECT_FALSE(r.answers.cterm);
    EXPECT_EQ(r.typed, "");

    // tmux answers for itself; a refused register query (status 3) says nothing.
    r = read_all("\x1b[?1;3;0S\x1b[?1;2c");
    EXPECT_FALSE(r.answers.sixel);
    EXPECT_EQ(r.answers.colour_registers, 0);
    EXPECT_TRUE(r.answers.attributes);
}

TEST(Replies, KeysTypedBetweenAnswersAreHandedBackInOrder) {
    const Read r = read_all("q\x1b[4;408;640t\x1b[A\x1b" "x\x1b[6;17;8t\r\x1b[?63;4c");
    EXPECT_EQ(r.typed, "q\x1b[A\x1bx\r");  // a letter, Up, Alt+x, Enter
    EXPECT_TRUE(r.answers.sixel);
    EXPECT_EQ(r.answers.width_px, 640);
    EXPECT_EQ(r.answers.cell_height, 17);
}

TEST(Replies, AnUnfinishedSequenceIsTypedOnlyWhereItMayBeAKey) {
    const struct {
        const char* what;
        std::string bytes, typed;
    } cases[] = {
        {"Escape alone", "\x1b", "\x1b"},
        {"Alt+P, a string command's introducer alone", "\x1bP", "\x1bP"},
        {"a key's sequence cut off", "\x1b[1;5", "\x1b[1;5"},
        {"the attributes cut off by the time limit", "\x1b[?63;4", ""},
        {"a string command that never ends", "\x1b_G" + std::string(300, 'A'), ""},
        {"a control sequence longer than any key", "\x1b[" + std::string(40, '1'), ""},
        {"an answer past the longest sequence held", "\x1b[=" + std::string(300, '1'), ""},
    };
    for (const auto& c : cases) {
        const Read r = read_all(c.bytes);
        EXPECT_EQ(r.typed, c.typed) << c.what;
        EXPECT_FALSE(r.answers.attributes) << c.what;
    }
}

// Answers of every form, whenever they come and however broken, are dropped;
// the key after each stays.
TEST(Replies, AnswersAreNeverKeys) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a second device attributes answer", "\x1b[?63;1;4c\x1b[?63;1;4c"},
        {"sizes, late", "\x1b[4;800;1000t\x1b[6;20;10t\x1b[8;40;100t"},
        {"a cursor position report and a status report", "\x1b[12;40R\x1b[0n"},
        {"secondary and CTerm attributes", "\x1b[>41;379;0c\x1b[=67;84;101;114;109;1;316c\x1b[<0;4c"},
        {"a mode report", "\x1b[?2026;2$y"},
        {"DCS answers", "\x1bP1$r0m\x1b\\\x1bP>|XTerm(379)\x1b\\"},
        {"an OSC colour answer ended by BEL", "\x1b]11;rgb:0000/0000/0000\x07"},
        {"a megabyte of graphics answer", "\x1b_G" + std::string(1 << 20, 'A') + "\x1b\\"},
        {"a megabyte of attributes", "\x1b[?" + std::string(1 << 20, '4') + "c"},
        {"a megabyte of one plain control sequence", "\x1b[" + std::string(1 << 20, '9') + "t"},
        {"an answer with controls and high bytes inside", "\x1b[?6\x01\xff" "3;4c"},
        {"a string cut off by the next answer", "\x1bPjunk\x1b[?63;4c"},
        {"numbers past any size", "\x1b[6;99999999999;99999999999t\x1b[?2;0;999999;999999S"},
        {"an answer past the longest sequence held", "\x1b[=" + std::string(300, '1') + "c"},
        {"a control byte inside an answer", "\x1b[=6\x03" "4c"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_all(c.bytes + "q").typed, "q") << c.what;
        EXPECT_EQ(read_all("q" + c.bytes).typed, "q") << c.what;
    }
}

TEST(Replies, SizesOutsideTheirBoundsAreNotTaken) {
    Read r = read_all("\x1b[6;999999;999999t\x1b[4;0;0t\x1b[?2;0;40000;400S\x1b[=3;2000;8n");
    EXPECT_EQ(r.answers.cell_width, 0);
    EXPECT_EQ(r.answers.cell_height, 0);
    EXPECT_EQ(r.answers.width_px, 0);
    EXPECT_EQ(r.answers.graphic_width, 0);
    r = read_all("\x1b[6;1024;1024t\x1b[?2;0;32767;32767S");
    EXPECT_EQ(r.answers.cell_width, 1024);
    EXPECT_EQ(r.answers.graphic_height, 32767);
}

// SyncTERM 1.10a (CTerm 1.332) as measured: its attributes with two numbers
// after "CTerm", and a mode report for DEC mode 80; a CTerm may also give its
// revision as one number. Reports of other modes, or of states past 4, say
// nothing of mode 80.
TEST(Replies, CTermsRevisionAndItsSixelScrollingReport) {
    Read r = read_all("\x1b[=67;84;101;114;109;1;332c\x1b[?80;2$y\x1b[?2;0;640;400S\x1b[<0;1;2;3;4;5;6;7;8c");
    EXPECT_TRUE(r.answers.cterm);
    EXPECT_EQ(r.answers.cterm_major, 1);
    EXPECT_EQ(r.answers.cterm_minor, 332);
    EXPECT_EQ(r.answers.sixel_scrolling, 2);
    EXPECT_TRUE(r.answers.pixel_operations);
    EXPECT_EQ(r.answers.graphic_width, 640);
    EXPECT_EQ(r.typed, "");
    EXPECT_TRUE(read_all("\x1b[=67;84;101;114;109;1332c").answers.cterm);
    const struct {
        const char* bytes;
        int mode;
    } reports[] = {{"\x1b[?80;1$y", 1}, {"\x1b[?80;0$y", 0}, {"\x1b[?80;3$y", 3}, {"\x1b[?25;1$y", 0},
                   {"\x1b[?80;9$y", 0}, {"\x1b[80;1$y", 0}, {"\x1b[?80;1y", 0}};
    for (const auto& c : reports) {
        r = read_all(c.bytes);
        EXPECT_EQ(r.answers.sixel_scrolling, c.mode) << c.bytes + 1;
        EXPECT_EQ(r.typed, "") << c.bytes + 1;
    }
}

TEST(Replies, CTermSaysWhatItIs) {
    // CTerm's manual: CSI = 3 ; height ; width n, CSI ? 2 ; 0 ; x ; y S,
    // CSI < 0 ; Ps... c (4: pixel operations), CSI = "CTerm" ; revision c.
    Read r = read_all("\x1b[=3;16;8n\x1b[?2;0;640;400S\x1b[<0;1;2;3;4;5;6;7c\x1b[=67;84;101;114;109;1;316c");
    EXPECT_TRUE(r.answers.attributes);
    EXPECT_TRUE(r.answers.cterm);
    EXPECT_EQ(r.answers.cterm_major, 1);
    EXPECT_EQ(r.answers.cterm_minor, 316);
    EXPECT_TRUE(r.answers.pixel_operations);
    EXPECT_FALSE(r.answers.sixel);
    EXPECT_EQ(r.answers.cell_width, 8);
    EXPECT_EQ(r.answers.cell_height, 16);
    EXPECT_EQ(r.answers.graphic_width, 640);
    EXPECT_EQ(r.answers.graphic_height, 400);
    EXPECT_EQ(r.typed, "");

    EXPECT_TRUE(r.answers.bright_backgrounds) << "attribute 2";

    r = read_all("\x1b[<0;1;2;3;5;6;7c\x1b[=67;84;101;114;109;1;156c");
    EXPECT_TRUE(r.answers.cterm);
    EXPECT_FALSE(r.answers.pixel_operations);
    EXPECT_FALSE(read_all("\x1b[<0;1;3;4c").answers.bright_backgrounds);
    EXPECT_FALSE(read_all("\x1b[<1;2c").answers.bright_backgrounds) << "not CTerm's own attributes (CSI < 0 ; ... c)";
    // Other terminals' tertiary-looking answers are not CTerm.
    EXPECT_FALSE(read_all("\x1b[=1;2c").answers.cterm);
}

// What a door's caller is asked (CSI c, then a CTerm alone CSI ? 2 ; 1 S and
// CSI < 0 c), answered as CTerm's documentation and other terminals answer.
TEST(Replies, TellsEachCallersTerminalApart) {
    const struct {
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
    for (const auto& c : cases) {
        const Read r = read_all(c.bytes);
        EXPECT_EQ(r.typed, "") << c.what;
        EXPECT_EQ(r.answers.attributes, c.attributes) << c.what;
        EXPECT_EQ(r.answers.cterm, c.cterm) << c.what;
        EXPECT_EQ(r.answers.cterm_attributes, c.cterm_attributes) << c.what;
        EXPECT_EQ(r.answers.pixel_operations, c.pixels) << c.what;
        EXPECT_EQ(r.answers.graphic_width, c.width) << c.what;
        EXPECT_EQ(r.answers.graphic_height, c.height) << c.what;
    }
}

TEST(Replies, KeysAmongAnswersAreKeptAsTyped) {
    const struct {
        const char* what;
        std::string bytes, typed;
    } cases[] = {
        {"keys around an answer", "a\x1b[=67;84;101;114;109;1;156cb", "ab"},
        {"an arrow is a key", "\x1b[A\x1b[?62;4c", "\x1b[A"},
        {"a function key with numbers", "\x1b[15~", "\x1b[15~"},
        {"Escape, then a key", "\x1b" "x", "\x1bx"},
        {"Escape alone, at the end", "\x1b", "\x1b"},
        {"an answer of a kind not asked for", "\x1b[>41;380;0cq", "q"},
        {"a 0xFF data byte", "\xff", "\xff"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_all(c.bytes).typed, c.typed) << c.what;
}

// The mode table chooses from the terminal's description: the first entry
// that draws for it.
TEST(Modes, TheFirstModeOfTheTableThatDrawsForTheTerminal) {
    Answers sixel;
    sixel.attributes = sixel.sixel = true;
    Answers kitty;
    kitty.attributes = kitty.kitty = true;
    Answers both = sixel;
    both.kitty = true;
    Answers few_registers = sixel;
    few_registers.colour_registers = 16;
    Answers cterm;
    cterm.attributes = cterm.cterm = cterm.pixel_operations = true;
    Answers cterm_no_pixels = cterm;
    cterm_no_pixels.pixel_operations = false;
    const Answers silent;

    const struct {
        const char* what;
        Answers answers;
        bool multiplexer, pixels;
        int cols, rows;
        const Mode* mode;
        bool half_blocks = true;
    } cases[] = {
        {"sixel", sixel, false, true, 80, 24, &kSixelMode},
        {"kitty", kitty, false, true, 80, 24, &kKittyMode},
        {"both: kitty", both, false, true, 80, 24, &kKittyMode},
        {"16 registers", few_registers, false, true, 320, 100, &kBlocksMode},
        {"multiplexer saying sixel", sixel, true, true, 80, 24, &kSixelMode},
        {"multiplexer: no kitty", kitty, true, true, 320, 100, &kBlocksMode},
        // 40 x 12 cells of 8 x 16 pixels are 320 x 192: no room for sixel.
        {"sixel, too small for the picture", sixel, false, true, 40, 12, &kTextMode},
        // No pixels: text below a picture 160 cells wide (160 x 50 cells),
        // half blocks from there.
        {"silent, 80 x 24", silent, false, true, 80, 24, &kTextMode},
        {"pixels unknown, 80 x 24", both, false, false, 80, 24, &kTextMode},
        {"silent, 159 x 50", silent, false, true, 159, 50, &kTextMode},
        {"silent, 200 x 49: 156 cells wide", silent, false, true, 200, 49, &kTextMode},
        {"silent, 160 x 50", silent, false, true, 160, 50, &kBlocksMode},
        {"silent, 320 x 100", silent, false, true, 320, 100, &kBlocksMode},
        {"no half blocks (a board's caller), 320 x 100", silent, false, true, 320, 100, &kTextMode, false},
        {"CTerm saying 4: sixel", cterm, false, true, 80, 25, &kSixelMode},
        {"CTerm without 4: text at any size", cterm_no_pixels, false, true, 320, 100, &kTextMode},
    };
    for (const auto& c : cases) {
        Description d;
        d.answers = c.answers;
        d.multiplexer = c.multiplexer;
        d.half_blocks = c.half_blocks;
        d.cols = c.cols;
        d.rows = c.rows;
        if (c.pixels) d.cell_width = 8, d.cell_height = 16;
        EXPECT_EQ(choose_drawing(d).mode, c.mode) << c.what;
    }
    // A mode asked for is used whatever the terminal said.
    Description silent_80;
    silent_80.multiplexer = true;
    for (const Mode* asked : {&kSixelMode, &kKittyMode, &kBlocksMode, &kTextMode}) {
        EXPECT_EQ(choose_drawing(silent_80, asked).mode, asked) << asked->name;
    }
}

TEST(Modes, Multiplexers) {
    EXPECT_TRUE(inside_multiplexer("/tmp/tmux-0/default,1,0", nullptr, "xterm"));
    EXPECT_TRUE(inside_multiplexer(nullptr, "1234.pts-0.host", "xterm"));
    EXPECT_TRUE(inside_multiplexer(nullptr, nullptr, "screen-256color"));
    EXPECT_TRUE(inside_multiplexer(nullptr, nullptr, "tmux-256color"));
    EXPECT_FALSE(inside_multiplexer("", "", "xterm-256color"));
    EXPECT_FALSE(inside_multiplexer(nullptr, nullptr, nullptr));
}

}  // namespace
}  // namespace terminal
