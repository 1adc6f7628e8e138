// The caller's description from its terminal's answers and what the door
// knows besides, and the picture each caller gets from it (what the answers
// say is read by terminal::ReplyReader, tested in detect_test.cpp).
#include "platform/door/caller.h"

#include <gtest/gtest.h>

namespace door {
namespace {

// The layout the sixel mode makes of a drawing's area.
terminal::SixelLayout sixel_layout_of(const terminal::Drawing& d) {
    terminal::SixelLayout layout;
    EXPECT_TRUE(terminal::fit_sixel(d.area.cols, d.area.rows, d.area.cell_width, d.area.cell_height, layout,
                                    d.area.sixel));
    return layout;
}

// A caller of cols x rows cells, as NAWS says it.
Caller of_size(int cols, int rows) {
    Caller c;
    c.naws = {cols, rows};
    return c;
}

terminal::Drawing picture(const terminal::Answers& a, const Caller& c = of_size(80, 25)) {
    return terminal::choose_drawing(describe(a, c));
}

// The answers of the callers' terminals, as each answers the door's questions.
terminal::Answers cterm(bool pixel_operations, bool bright_backgrounds = false) {
    terminal::Answers a;
    a.attributes = a.cterm = a.cterm_attributes = true;
    a.pixel_operations = pixel_operations;
    a.bright_backgrounds = bright_backgrounds;
    a.positions = 1;
    return a;
}
terminal::Answers vt(int terminal_class, bool sixel) {
    terminal::Answers a;
    a.attributes = true;
    a.terminal_class = terminal_class;
    a.sixel = sixel;
    a.positions = 1;
    return a;
}

TEST(ChoosePicture, SixelForACTermWithPixelOperationsItsScreenFromThePageCorner) {
    // The sixel layouts: the largest step of the ladder that fits, centred.
    const struct {
        const char* name;
        int graphic_width, graphic_height, cols, rows;  // graphic 0: not said
        int scale_x, scale_y, offset_x, offset_y;
    } layouts[] = {
        // 80 x 25 cells of CTerm's 8 x 16 font: 640 x 400, the screen at 2 x 2.
        {"80 x 25 cells", 0, 0, 80, 25, 2, 2, 0, 0},
        // The (3, 4) step, 960 x 800: (1056 - 960) / 2 = 48, (960 - 800) / 2 = 80.
        {"1056 x 960 said", 1056, 960, 132, 60, 3, 4, 48, 80},
        // No image past 4096 pixels a side, offsets included, as on the
        // terminal device: the (12, 14) step, 3840 x 2800, at 128, 648.
        {"4096 x 4096 said", 4096, 4096, 512, 256, 12, 14, 128, 648},
    };
    for (const auto& l : layouts) {
        SCOPED_TRACE(l.name);
        terminal::Answers a = cterm(true);
        a.graphic_width = l.graphic_width;
        a.graphic_height = l.graphic_height;
        const terminal::Drawing d = picture(a, of_size(l.cols, l.rows));
        ASSERT_EQ(d.mode, &terminal::kSixelMode);
        EXPECT_TRUE(d.area.sixel.from_page_corner);
        const terminal::SixelLayout p = sixel_layout_of(d);
        EXPECT_EQ(p.scale_x, l.scale_x);
        EXPECT_EQ(p.scale_y, l.scale_y);
        EXPECT_EQ(p.offset_x, l.offset_x);
        EXPECT_EQ(p.offset_y, l.offset_y);
        EXPECT_EQ(p.left + p.top, 0);
        EXPECT_TRUE(takeover_for(d, 0).cterm_sixel);
    }

    // A screen of 32767 x 32767, or NAWS's 1000 x 1000 cells of 8 x 16: no
    // step fits centred within 4096, so text; too few pixels for even
    // 320 x 200: text too.
    terminal::Answers huge = cterm(true);
    huge.graphic_width = huge.graphic_height = 32767;
    EXPECT_EQ(picture(huge).mode, &terminal::kTextMode);
    EXPECT_EQ(picture(cterm(true), of_size(1000, 1000)).mode, &terminal::kTextMode);
    terminal::Answers small = cterm(true);
    small.graphic_width = 300;
    small.graphic_height = 200;
    EXPECT_EQ(picture(small, of_size(40, 12)).mode, &terminal::kTextMode);
}

// CTerm hides every image drawn on a page cleared while the background is
// a 24-bit colour: the clear before its images is the palette's black.
TEST(ChoosePicture, EveryColourACTermIsSentBeforeAnImageIsAPaletteColour) {
    std::vector<std::uint8_t> screen(terminal::kScreenWidth * terminal::kScreenHeight, 7);
    std::uint32_t colours[256] = {};
    const terminal::Drawing d = picture(cterm(true));
    terminal::Frames frames;
    frames.lay_out(*d.mode, d.area);
    std::string first;
    frames.encode(screen.data(), colours, first);
    const std::size_t image = first.find("\x1bP");
    ASSERT_NE(image, std::string::npos);
    EXPECT_EQ(first.substr(0, image), "\x1b[?2026h\x1b[0;40m\x1b[2J\x1b[1;1H");
}

TEST(ChoosePicture, SixelForAnyTerminalThatSaysSixelAndItsPixels) {
    // A VT340-like terminal of 80 x 24 cells of 10 x 20 pixels (CSI 16 t),
    // or its text area (CSI 14 t): images start at the cursor's cell, keep
    // off the last row, centred: 800 x 460 usable, the (2, 2) step,
    // 640 x 400 at (80, 40) of 800 x 480: the cell (8, 2), no offset.
    for (const bool area : {false, true}) {
        SCOPED_TRACE(area ? "text area said" : "cell said");
        terminal::Answers a = vt(63, true);
        if (area) {
            a.width_px = 800;
            a.height_px = 480;
        } else {
            a.cell_width = 10;
            a.cell_height = 20;
        }
        const terminal::Drawing d = picture(a, of_size(80, 24));
        ASSERT_EQ(d.mode, &terminal::kSixelMode);
        EXPECT_FALSE(d.area.sixel.from_page_corner);
        EXPECT_FALSE(takeover_for(d, 0).cterm_sixel) << "mode 80 is CTerm's alone";
        const terminal::SixelLayout p = sixel_layout_of(d);
        EXPECT_EQ(p.scale_x, 2);
        EXPECT_EQ(p.scale_y, 2);
        EXPECT_EQ(p.left, 8);
        EXPECT_EQ(p.top, 2);
        EXPECT_EQ(p.offset_x, 0);
        EXPECT_EQ(p.offset_y, 0);
    }
    // Sixel said but no pixels, or too few colour registers: text.
    EXPECT_EQ(picture(vt(62, true)).mode, &terminal::kTextMode);
    terminal::Answers few = vt(63, true);
    few.cell_width = 10;
    few.cell_height = 20;
    few.colour_registers = 16;
    EXPECT_EQ(picture(few).mode, &terminal::kTextMode);
}

TEST(Describe, ColoursAndCharsetByWhatTheTerminalIsAndWhatTheBoardSays) {
    terminal::Answers bbs_terminal = vt(50, false);  // an ANSI-BBS terminal's own class (fTelnet: ?50;86;84;88)
    const struct {
        const char* name;
        terminal::Answers answers;
        std::optional<terminal::Charset> said;
        bool board_converts;
        terminal::Colours colours;
        terminal::Charset charset;
        bool ice = false;
    } cases[] = {
        {"CTerm, text", cterm(false), {}, false, terminal::Colours::true_colour, terminal::Charset::cp437},
        {"CTerm with bright backgrounds, text", cterm(false, true), {}, false, terminal::Colours::ansi_16,
         terminal::Charset::cp437, true},
        {"no answer at all", terminal::Answers{}, {}, false, terminal::Colours::ansi_16, terminal::Charset::cp437},
        {"an ANSI-BBS terminal", bbs_terminal, {}, false, terminal::Colours::ansi_16, terminal::Charset::cp437},
        {"a VT102", vt(6, false), {}, false, terminal::Colours::ansi_16, terminal::Charset::cp437},
        {"a VT220 or later", vt(62, false), {}, false, terminal::Colours::true_colour, terminal::Charset::utf8},
        {"a VT220 behind a board that converts", vt(62, false), {}, true, terminal::Colours::true_colour,
         terminal::Charset::cp437},
        {"a VT220, the drop file says CP437", vt(64, false), terminal::Charset::cp437, false,
         terminal::Colours::true_colour, terminal::Charset::cp437},
        {"an old terminal, --charset utf8", vt(6, false), terminal::Charset::utf8, true, terminal::Colours::ansi_16,
         terminal::Charset::utf8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Caller caller = of_size(80, 25);
        caller.charset = c.said;
        caller.board_converts = c.board_converts;
        const terminal::Description d = describe(c.answers, caller);
        EXPECT_EQ(d.colours, c.colours);
        EXPECT_EQ(d.charset, c.charset);
        EXPECT_EQ(d.palette, terminal::Palette16::vga) << "a caller's 16 colours are the VGA's";
        const terminal::Drawing t = terminal::choose_drawing(d);
        EXPECT_EQ(t.mode, &terminal::kTextMode);
        EXPECT_EQ(t.area.colours, c.colours);
        EXPECT_EQ(t.area.charset, c.charset);
        EXPECT_EQ(t.area.ice, c.ice);
        EXPECT_EQ(takeover_for(t, 0).ice, c.ice);
    }
    // With pixel operations a CTerm draws sixel, in no iCE colours.
    const terminal::Drawing sixel = terminal::choose_drawing(describe(cterm(true, true), of_size(80, 25)));
    EXPECT_EQ(sixel.mode, &terminal::kSixelMode);
    EXPECT_FALSE(takeover_for(sixel, 0).ice);
}

TEST(Describe, TheSizeIsThePtysNawsTheTerminalsOwnTheDropFilesElse80By25) {
    terminal::Answers answered = vt(62, false);
    answered.reported[0] = {24, 80};  // CSI 24 ; 80 R after CSI 999 ; 999 H
    // A caller whose PTY, NAWS and drop file say these sizes (0: nothing).
    const auto caller = [](int pty_cols, int pty_rows, int naws_cols, int naws_rows, int file_cols, int file_rows,
                           bool asked_size) {
        Caller c;
        c.pty_cols = pty_cols;
        c.pty_rows = pty_rows;
        c.naws = {naws_cols, naws_rows};
        c.file_cols = file_cols;
        c.file_rows = file_rows;
        c.asked_size = asked_size;
        return c;
    };
    const struct {
        const char* name;
        Caller caller;
        int cols, rows;
    } cases[] = {
        {"the PTY first", caller(100, 30, 90, 28, 0, 0, true), 100, 30},
        {"then NAWS", caller(0, 0, 90, 28, 80, 40, true), 90, 28},
        {"then its answer", caller(0, 0, 0, 0, 80, 40, true), 80, 24},
        {"a position not asked for is no size", caller(0, 0, 0, 0, 80, 40, false), 80, 40},
        {"nothing said", caller(0, 0, 0, 0, 0, 0, false), 80, 25},
        {"sizes past belief are not taken", caller(5000, 30, 0, 28, 80, 1001, false), 80, 25},
    };
    // A cursor that did not go to the far corner is no size.
    terminal::Answers unmoved = answered;
    unmoved.reported[0] = {1, 1};
    const terminal::Description d = describe(unmoved, caller(0, 0, 0, 0, 0, 0, true));
    EXPECT_EQ(d.cols, 80);
    EXPECT_EQ(d.rows, 25);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const terminal::Description d = describe(answered, c.caller);
        EXPECT_EQ(d.cols, c.cols);
        EXPECT_EQ(d.rows, c.rows);
    }
    EXPECT_TRUE(describe(answered, Caller{}).answers_positions);
    EXPECT_FALSE(describe(terminal::Answers{}, Caller{}).answers_positions);
}

TEST(Describe, TheCharsetAsTheTerminalWasSeenToTakeIt) {
    // U+00E9 (C3 A9) written at a row's start: the cursor in column 2 is a
    // terminal that decodes UTF-8, in column 3 one that shows a glyph a
    // byte; the report after the size's where that was asked too.
    const struct {
        const char* name;
        terminal::Answers answers;
        int column;  // 0: no report came
        bool asked_size, board_converts;
        terminal::Charset charset;
        terminal::Colours colours;
    } cases[] = {
        {"an ANSI-BBS terminal of code page 437", vt(50, false), 3, false, false, terminal::Charset::cp437,
         terminal::Colours::ansi_16},
        {"a VT100 that decodes UTF-8 (a web terminal)", vt(1, false), 2, true, false, terminal::Charset::utf8,
         terminal::Colours::true_colour},
        {"a VT220 whose board converts the door's bytes", vt(62, false), 3, false, true, terminal::Charset::cp437,
         terminal::Colours::true_colour},
        {"no report: a VT220 by its class", vt(62, false), 0, false, false, terminal::Charset::utf8,
         terminal::Colours::true_colour},
        {"no report: a VT100", vt(1, false), 0, false, false, terminal::Charset::cp437, terminal::Colours::ansi_16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        terminal::Answers a = c.answers;
        Caller caller = of_size(80, 25);
        caller.first_report = 1;  // one report came before the second questions
        caller.asked_size = c.asked_size;
        caller.asked_charset = true;
        caller.board_converts = c.board_converts;
        a.positions = c.column == 0 ? 1 : c.asked_size ? 3 : 2;
        a.reported[1] = {25, 80};
        a.reported[c.asked_size ? 2 : 1] = {25, c.column};
        const terminal::Description d = describe(a, caller);
        EXPECT_EQ(d.charset, c.charset);
        EXPECT_EQ(d.colours, c.colours);
    }
}

TEST(SecondQuestions, ByTheFirstAnswerAndAPositionReportLast) {
    const struct {
        const char* name;
        terminal::Answers answers;
        bool ask_size, ask_charset;
        const char* questions;
    } cases[] = {
        {"CTerm", cterm(true), false, false, "\x1b[?80$p\x1b[?2;1S\x1b[<0c\x1b[6n"},
        {"a terminal that said sixel", vt(62, true), false, false,
         "\x1b[14t\x1b[16t\x1b[?1;1;0S\x1b[?2;1;0S\x1b[6n"},
        {"any other, its size and charset not known", vt(50, false), true, true,
         "\x1b[999;999H\x1b[6n\r\xc3\xa9\x1b[6n"},
        {"no answer, the charset not known", terminal::Answers{}, false, true, "\r\xc3\xa9\x1b[6n"},
        {"no answer, both known", terminal::Answers{}, false, false, "\x1b[6n"},
    };
    for (const auto& c : cases) EXPECT_EQ(second_questions(c.answers, c.ask_size, c.ask_charset), c.questions) << c.name;
}

}  // namespace
}  // namespace door
