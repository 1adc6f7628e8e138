// The change-only output, replayed on a small model of a terminal that knows
// just the sequences it may use: what reaches the screen must be the frame.
#include "terminal/output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace terminal {
namespace {

// A terminal with autowrap off: CSI row;col H, CSI n C, SGR 0 / 38 / 48 in
// either colour form, and U+2580. Anything else fails the test.
struct ModelTerminal {
    int cols, rows;
    Colours colours;
    std::vector<Cell> cells;
    // Both count from 0, while CSI H counts from 1, so play() takes one off each parameter.
    int row = 0, col = 0;
    // With kNotShown in both halves, a block played before its colours are set leaves that mark in
    // its cell instead of a colour.
    Cell pen{kNotShown, kNotShown};

    // The screen starts cleared to Cell{0, 0}, the value expect_shows() wants wherever the picture
    // must not write.
    ModelTerminal(int c, int r, Colours mode)
        : cols(c), rows(r), colours(mode), cells(static_cast<std::size_t>(c * r), Cell{0, 0}) {}

    // Splits at the semicolons: "6;13" gives {6, 13}. No parameter at all gives {-1}, which CSI C
    // takes as one step and sgr() rejects.
    static std::vector<int> params(const std::string& s) {
        std::vector<int> out;
        std::size_t at = 0;
        while (at <= s.size()) {
            const std::size_t end = s.find(';', at);
            out.push_back(s.empty() ? -1 : std::atoi(s.substr(at, end - at).c_str()));
            if (end == std::string::npos) break;
            at = end + 1;
        }
        return out;
    }

    // One sequence may set both colours, so each turn consumes a whole colour group and the loop's
    // own step moves to the next. A failed ASSERT leaves only this function: play() goes on, with
    // the test already marked as failed.
    void sgr(const std::vector<int>& p) {
        for (std::size_t i = 0; i < p.size(); ++i) {
            if (p[i] == 0) {
                // Both colours are forgotten, so the output has to set both again before its next
                // block.
                pen = Cell{kNotShown, kNotShown};
                continue;
            }
            ASSERT_TRUE(p[i] == 38 || p[i] == 48) << "SGR " << p[i];
            std::uint32_t& target = p[i] == 38 ? pen.upper : pen.lower;
            if (colours == Colours::true_colour) {
                ASSERT_TRUE(i + 4 < p.size() && p[i + 1] == 2);
                // 38;2;255;0;0 makes the upper colour 0xFF0000.
                target = static_cast<std::uint32_t>(p[i + 2] << 16 | p[i + 3] << 8 | p[i + 4]);
                i += 4;
            } else {
                ASSERT_TRUE(i + 2 < p.size() && p[i + 1] == 5);
                // The entry's number is kept, not its RGB value, as the frames of this mode hold
                // numbers too.
                target = static_cast<std::uint32_t>(p[i + 2]);
                i += 2;
            }
        }
    }

    void play(const std::string& bytes) {
        for (std::size_t i = 0; i < bytes.size();) {
            if (bytes.compare(i, 3, "\xe2\x96\x80") == 0) {
                ASSERT_TRUE(row < rows && col < cols);
                cells[static_cast<std::size_t>(row * cols + col)] = pen;
                // On the last column the cursor stays put, so a further block there overwrites the
                // cell, and only CSI H reaches another row.
                if (col + 1 < cols) ++col;
                i += 3;
                continue;
            }
            ASSERT_EQ(bytes.compare(i, 2, "\x1b["), 0) << "unexpected byte at " << i;
            const std::size_t final_at = bytes.find_first_of("HCm", i + 2);
            ASSERT_NE(final_at, std::string::npos);
            const std::vector<int> p = params(bytes.substr(i + 2, final_at - i - 2));
            switch (bytes[final_at]) {
                case 'H':
                    ASSERT_EQ(p.size(), 2u);
                    row = p[0] - 1;
                    col = p[1] - 1;
                    break;
                case 'C':
                    // A missing count (-1) or 0 moves one column.
                    col += p[0] < 1 ? 1 : p[0];
                    if (col >= cols) col = cols - 1;
                    break;
                case 'm':
                    sgr(p);
                    break;
            }
            i = final_at + 1;
        }
    }

    Cell at(int r, int c) const { return cells[static_cast<std::size_t>(r * cols + c)]; }
};

// A `shown` buffer for a terminal whose contents are unknown, so that the first frame is sent in
// full.
std::vector<Cell> not_shown(const Layout& l) {
    return std::vector<Cell>(static_cast<std::size_t>(l.width * l.height), Cell{kNotShown, kNotShown});
}

void expect_shows(const ModelTerminal& t, const Layout& l, const std::vector<Cell>& frame) {
    for (int r = 0; r < t.rows; ++r)
        for (int c = 0; c < t.cols; ++c) {
            // The terminal's last cell is never written: it stays as cleared.
            const bool corner = r == l.rows - 1 && c == l.cols - 1;
            const bool inside = !corner && r >= l.top && r < l.top + l.height && c >= l.left && c < l.left + l.width;
            // Takes the picture's offset off: with left 3, top 3 and width 9, terminal row 4,
            // column 5 is frame cell 1 * 9 + 2 = 11.
            const Cell want = inside ? frame[static_cast<std::size_t>((r - l.top) * l.width + c - l.left)]
                                     : Cell{0, 0};
            ASSERT_EQ(t.at(r, c), want) << "cell row " << r << " column " << c;
        }
}

TEST(ComposeChanges, FramesReplayedOnATerminalShowExactlyEachFrame) {
    // A picture reaching the terminal's right and bottom edges, in both
    // colour forms; a first frame in full, then frames where runs of cells
    // change.
    const Layout l{3, 3, 9, 4, 12, 7};
    for (Colours mode : {Colours::true_colour, Colours::palette_256}) {
        // The fixed seed gives the same frames on each run, so a failure can be repeated.
        std::mt19937 random(7);
        const std::uint32_t palette[] = {0x000000, 0xFFFFFF, 0x123456, 0xFEDCBA};
        auto colour = [&] {
            const std::uint32_t c = palette[random() % 4];
            // Palette numbers stay within 16..255; the four colours become 16, 31, 22 and 106,
            // still distinct.
            return mode == Colours::true_colour ? c : 16 + c % 240;
        };
        // The terminal and `shown` live through all the frames, so a cell wrongly skipped in one
        // frame shows up as a mismatch.
        ModelTerminal t(12, 7, mode);
        std::vector<Cell> shown = not_shown(l), frame(shown.size());
        for (auto& c : frame) c = Cell{colour(), colour()};
        for (int n = 0; n < 30; ++n) {
            std::string out;
            compose_changes(l, mode, frame.data(), shown.data(), out);
            t.play(out);
            expect_shows(t, l, frame);
            // All but the last cell, which is never sent, are shown now.
            ASSERT_TRUE(std::equal(frame.begin(), frame.end() - 1, shown.begin()));
            for (std::size_t at = 0; at < frame.size(); ++at) {
                if (random() % 4 == 0) {
                    const Cell c{colour(), colour()};
                    // The limit is drawn anew at each step, so a run has 0 to 4 cells and the
                    // longer ones are rarer. Later runs may overwrite earlier ones.
                    for (std::size_t k = at; k < frame.size() && k < at + random() % 5; ++k) frame[k] = c;
                }
            }
        }
    }
}

TEST(ComposeChanges, AnUnchangedFrameSendsNothing) {
    const Layout l{0, 0, 4, 2};
    // Equal buffers must give no bytes at all, not even a cursor move or a colour.
    std::vector<Cell> frame(8, Cell{1, 2}), shown = frame;
    std::string out;
    compose_changes(l, Colours::true_colour, frame.data(), shown.data(), out);
    EXPECT_EQ(out, "");
}

TEST(ComposeChanges, OneChangedCellIsPlacedAndColouredOnce) {
    const Layout l{10, 4, 5, 3};
    std::vector<Cell> shown(15, Cell{0, 0}), frame = shown;
    frame[1 * 5 + 2] = Cell{0xFF0000, 0x000080};  // picture row 1, column 2
    std::string out;
    compose_changes(l, Colours::true_colour, frame.data(), shown.data(), out);
    // Counted from 1, the row is 4 + 1 + 1 = 6 and the column 10 + 2 + 1 = 13.
    EXPECT_EQ(out, "\x1b[6;13H\x1b[38;2;255;0;0;48;2;0;0;128m\xe2\x96\x80");

    frame[1 * 5 + 2] = Cell{196, 16};
    out.clear();
    compose_changes(l, Colours::palette_256, frame.data(), shown.data(), out);
    EXPECT_EQ(out, "\x1b[6;13H\x1b[38;5;196;48;5;16m\xe2\x96\x80");
}

TEST(ComposeChanges, ARunOfOneColourIsColouredOnce) {
    // Row 0: cells 0-4 change to one colour, 5-6 stay, 7 changes to the same
    // colour; row 1: its first cell takes a new lower colour only.
    const Layout l{0, 0, 8, 2};
    std::vector<Cell> shown(16, Cell{0, 0}), frame = shown;
    for (int i : {0, 1, 2, 3, 4, 7}) frame[static_cast<std::size_t>(i)] = Cell{0xFFFFFF, 0x414141};
    // Its lower colour equals what is already shown, yet must be sent: the pen still holds
    // 0x414141 from row 0. The upper colour is already in the pen.
    frame[8] = Cell{0xFFFFFF, 0x000000};
    std::string out;
    compose_changes(l, Colours::true_colour, frame.data(), shown.data(), out);
    const std::string block = "\xe2\x96\x80";
    // After five blocks the cursor is on cell 5, so two columns on is cell 7, drawn with the pen
    // unchanged.
    EXPECT_EQ(out, "\x1b[1;1H\x1b[38;2;255;255;255;48;2;65;65;65m" + block + block + block + block + block +
                       "\x1b[2C" + block + "\x1b[2;1H\x1b[48;2;0;0;0m" + block);
}

}  // namespace
}  // namespace terminal
