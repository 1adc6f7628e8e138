// The door's frames, in the session's rules: whole, current, and nothing sent
// for a screen that did not change.
#include "platform/door/caller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace door {
namespace {

struct Screen {
    std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(terminal::kScreenWidth * terminal::kScreenHeight, 0x35);
    std::uint32_t colours[256] = {};
    Screen() {
        for (int e = 0; e < 256; ++e) colours[e] = static_cast<std::uint32_t>(e) * 0x010101u;
        colours[255] = 0xFFFFFF;
    }
    std::string frame(terminal::Frames& frames) {
        std::string out;
        frames.encode(pixels.data(), colours, out);
        return out;
    }
};

// What a caller of 80 x 25 cells that is no CTerm gets: text.
terminal::Drawing plain_caller() { return terminal::choose_drawing(describe(terminal::Answers{}, Caller{})); }

terminal::Drawing cterm_caller(const terminal::Answers& answers) { return terminal::choose_drawing(describe(answers, Caller{})); }

void lay_out(terminal::Frames& frames, const terminal::Drawing& drawing) {
    frames.lay_out(*drawing.mode, drawing.area);
}

TEST(Frames, TextSendsEverythingAfterALayoutThenOnlyWhatChanged) {
    Screen s;
    terminal::Frames frames;
    lay_out(frames, plain_caller());
    const std::string first = s.frame(frames);
    // To black in the 16 colours, whatever the caller's own background is.
    ASSERT_EQ(first.rfind("\x1b[?2026h\x1b[0;40m\x1b[2J", 0), 0u) << "starts by clearing, synchronized";
    EXPECT_TRUE(first.ends_with("\x1b[?2026l"));
    // 80 x 25 is the whole picture (fit_picture): a character for every cell.
    const std::string cursor_home = "\x1b[1;1H";
    EXPECT_NE(first.find(cursor_home), std::string::npos);
    EXPECT_NE(first.find("\x1b[25;"), std::string::npos) << "the last row is drawn too";

    EXPECT_EQ(s.frame(frames), "") << "an unchanged screen costs nothing";

    // A black patch of 8 x 16 pixels: two cells across, two rows down.
    for (int y = 96; y < 112; ++y) {
        for (int x = 160; x < 168; ++x) s.pixels[static_cast<std::size_t>(y * terminal::kScreenWidth + x)] = 0;
    }
    const std::string change = s.frame(frames);
    EXPECT_FALSE(change.empty());
    EXPECT_LT(change.size(), first.size() / 20);

    lay_out(frames, plain_caller());
    const std::string again = s.frame(frames);
    terminal::Frames fresh;
    lay_out(fresh, plain_caller());
    EXPECT_EQ(again, s.frame(fresh)) << "a new layout draws everything again";
}

TEST(Frames, SixelIsOneWholeImageOfTheScreenEachFrame) {
    Screen s;
    terminal::Answers cterm;
    cterm.attributes = cterm.cterm = cterm.cterm_attributes = cterm.pixel_operations = true;
    terminal::Frames frames;
    lay_out(frames, cterm_caller(cterm));
    for (int n = 0; n < 2; ++n) {
        const std::string f = s.frame(frames);
        // Raster attributes: 1:1 pixels, the screen at 2 x 2 in the 66 whole
        // bands of the 400-row page: 640 x 396.
        EXPECT_NE(f.find("\x1bP0;1;0q\"1;1;640;396"), std::string::npos) << n;
        EXPECT_TRUE(f.ends_with("\x1b\\\x1b[?2026l")) << n;
    }
}

// Sixel scrolling off while the door draws; on leaving, the mode the caller
// reported (DECRPM Pm), its default (reset) where it did not answer.
TEST(Frames, SixelScrollingIsOffWhileDrawingAndPutBackOnLeaving) {
    terminal::Answers cterm;
    cterm.attributes = cterm.cterm = cterm.cterm_attributes = cterm.pixel_operations = true;
    const struct {
        int reported;
        const char* left;
    } cases[] = {{0, "\x1b[?80l"}, {1, "\x1b[?80h"}, {2, "\x1b[?80l"}, {3, "\x1b[?80h"}, {4, "\x1b[?80l"}};
    for (const auto& c : cases) {
        const terminal::Drawing drawing = cterm_caller(cterm);
        std::string enter, leave;
        terminal::enter_screen(takeover_for(drawing, 0), enter);
        terminal::leave_screen(takeover_for(drawing, c.reported), "", leave);
        EXPECT_TRUE(enter.ends_with("\x1b[?80h")) << c.reported;
        EXPECT_TRUE(leave.ends_with(c.left)) << c.reported;
    }
    // Text on a CTerm without pixel operations touches no sixel mode.
    cterm.pixel_operations = false;
    std::string enter, leave;
    const terminal::Takeover text = takeover_for(cterm_caller(cterm), 1);
    terminal::enter_screen(text, enter);
    terminal::leave_screen(text, "", leave);
    EXPECT_EQ((enter + leave).find("?80"), std::string::npos);
    EXPECT_EQ(leave.find("\x1b\\"), std::string::npos) << "no image, no ST";
}

}  // namespace
}  // namespace door
