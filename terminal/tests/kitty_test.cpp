// The kitty graphics area, and frames read back: the commands parsed, the
// payload base64-decoded and inflated, compared with the palette expanded.
#include "terminal/kitty.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace terminal {
namespace {

TEST(KittyArea, LargestNearly4By3CellAreaCentred) {
    // The cells left over are halved and rounded down to centre the picture: 80 - 68 = 12 gives
    // left 6, 40 - 38 = 2 gives top 1, and 200 - 133 = 67 gives left 33, with the odd column on
    // the right.
    const struct {
        int cols, rows, cw, ch;
        KittyLayout want;  // left, top, cols, rows
    } cases[] = {
        // 640 x 408 pixels: 544 x 408 is 4:3, 68 x 24 cells.
        {80, 24, 8, 17, {6, 0, 68, 24}},
        // 1000 x 800: 1000 x 750 is 4:3; 37.5 rows round to 38.
        {100, 40, 10, 20, {0, 1, 100, 38}},
        // 1800 x 900: 1200 x 900; 133.3 columns round to 133.
        {200, 50, 9, 18, {33, 0, 133, 50}},
    };
    for (const auto& c : cases) {
        const KittyLayout got = fit_kitty(c.cols, c.rows, c.cw, c.ch);
        EXPECT_EQ(got.left, c.want.left) << c.cols << " x " << c.rows;
        EXPECT_EQ(got.top, c.want.top) << c.cols << " x " << c.rows;
        EXPECT_EQ(got.cols, c.want.cols) << c.cols << " x " << c.rows;
        EXPECT_EQ(got.rows, c.want.rows) << c.cols << " x " << c.rows;
    }
}

// One graphics command taken apart: its key=value pairs as text, and the payload still in base64.
// A command without a semicolon has an empty payload.
struct Command {
    std::map<std::string, std::string> keys;
    std::string payload;
};

// Splits the output into its graphics commands and puts what precedes the first into before.
// Without any command, before is the whole string and the result is empty. Bytes between or after
// commands fail the test, because a terminal would show them as text.
std::vector<Command> commands(const std::string& s, std::string& before) {
    std::vector<Command> out;
    std::size_t at = s.find("\x1b_G");
    before = s.substr(0, at);
    while (at != std::string::npos) {
        const std::size_t end = s.find("\x1b\\", at);
        // An ASSERT cannot be used here, as it returns without a value and this function has one
        // to return.
        EXPECT_NE(end, std::string::npos);
        // The body starts after the three bytes ESC _ G and stops before the two-byte terminator.
        const std::string body = s.substr(at + 3, end - at - 3);
        const std::size_t semicolon = body.find(';');
        Command c;
        const std::string keys = body.substr(0, semicolon);
        for (std::size_t k = 0; k < keys.size();) {
            std::size_t comma = keys.find(',', k);
            // The last pair has no comma after it, so the end of the list stands in for one; k
            // then passes the end and the loop stops.
            if (comma == std::string::npos) comma = keys.size();
            const std::string pair = keys.substr(k, comma - k);
            c.keys[pair.substr(0, pair.find('='))] = pair.substr(pair.find('=') + 1);
            k = comma + 1;
        }
        if (semicolon != std::string::npos) c.payload = body.substr(semicolon + 1);
        out.push_back(c);
        EXPECT_TRUE(end + 2 == s.size() || s.compare(end + 2, 3, "\x1b_G") == 0) << "bytes between commands";
        at = s.find("\x1b_G", end);
    }
    return out;
}

std::vector<std::uint8_t> base64(const std::string& text) {
    std::vector<std::uint8_t> out;
    std::uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else break;  // '=' ends it
        // Each character adds six bits, and a byte is taken once eight are waiting. For "TW", 19
        // and 22 make 1238 in 12 bits; shifting right by the 4 left over gives 77, the letter M.
        // Older bits stay above and are cut off by the cast, and fewer than eight bits at the end
        // are dropped.
        bits = bits << 6 | static_cast<std::uint32_t>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<std::uint8_t>(bits >> count));
        }
    }
    return out;
}

TEST(KittyFrame, DecodesToThePaletteExpandedUnderTurnsOfTwoIds) {
    std::vector<std::uint8_t> screen(64000);
    // Scatters the pixel values so that the picture is not one flat colour that would deflate to
    // almost nothing; the checks below need a payload of at least two chunks.
    for (std::size_t i = 0; i < screen.size(); ++i) screen[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    std::vector<std::uint32_t> colours(256);
    // The three channels differ, so swapped ones would be noticed: colour 1 is 5B 02 03. Colour
    // 255 comes to 0x15B00FD, which has a bit above the 24 of the colour, and that bit must be
    // ignored.
    for (std::uint32_t i = 0; i < 256; ++i) colours[i] = (i * 0x010203u) ^ 0x5A0000u;
    std::vector<std::uint8_t> want;
    for (std::uint8_t p : screen) {
        want.push_back(static_cast<std::uint8_t>(colours[p] >> 16));
        want.push_back(static_cast<std::uint8_t>(colours[p] >> 8));
        want.push_back(static_cast<std::uint8_t>(colours[p]));
    }
    const KittyLayout layout{6, 2, 68, 24};

    for (int turn : {0, 1}) {
        SCOPED_TRACE(turn);
        std::string out, before;
        encode_kitty(screen.data(), colours.data(), layout, turn, out);
        const std::vector<Command> cs = commands(out, before);
        // Cursor positions count from 1 and name the row first, so left 6 and top 2 become row 3,
        // column 7.
        EXPECT_EQ(before, "\x1b[3;7H");
        // At least two chunks of picture and the closing deletion, without which the chunking
        // would go untested.
        ASSERT_GE(cs.size(), 3u);
        const auto& first = cs.front().keys;
        EXPECT_EQ(first.at("a"), "T");
        EXPECT_EQ(first.at("f"), "24");
        EXPECT_EQ(first.at("s"), "320");
        EXPECT_EQ(first.at("v"), "200");
        EXPECT_EQ(first.at("c"), "68");
        EXPECT_EQ(first.at("r"), "24");
        EXPECT_EQ(first.at("C"), "1");  // the cursor stays: nothing scrolls
        EXPECT_EQ(first.at("q"), "2");  // no answers
        EXPECT_EQ(first.at("p"), "1");
        EXPECT_EQ(first.at("o"), "z");
        EXPECT_EQ(first.at("i"), std::to_string(kKittyImageIds[turn]));

        std::string payload;
        // Stops short of the last command, which is the deletion. With five commands, chunks 0 to
        // 2 say m=1 (more follows) and chunk 3 says m=0.
        for (std::size_t i = 0; i + 1 < cs.size(); ++i) {
            EXPECT_EQ(cs[i].keys.at("m"), i + 2 < cs.size() ? "1" : "0") << "chunk " << i;
            EXPECT_LE(cs[i].payload.size(), 4096u);
            if (i + 2 < cs.size()) {
                // Four base64 characters make three whole bytes, so every chunk but the last has
                // to end on such a group.
                EXPECT_EQ(cs[i].payload.size() % 4, 0u);
            }
            payload += cs[i].payload;
        }
        const std::vector<std::uint8_t> packed = base64(payload);
        // One byte more than expected, so that a picture one byte too long still inflates and is
        // then caught by the comparison. uncompress takes the room available in size and puts the
        // actual length there.
        std::vector<std::uint8_t> rgb(want.size() + 1);
        uLongf size = rgb.size();
        ASSERT_EQ(uncompress(rgb.data(), &size, packed.data(), packed.size()), Z_OK);
        rgb.resize(size);
        EXPECT_TRUE(rgb == want);

        // Then the frame before, under the other id, goes with its data.
        const auto& last = cs.back().keys;
        EXPECT_EQ(last.at("a"), "d");
        EXPECT_EQ(last.at("d"), "I");
        // The ids alternate: turn 0 draws under the first and deletes the second, turn 1 the
        // reverse. Deleting after the new frame is drawn leaves no moment without a picture.
        EXPECT_EQ(last.at("i"), std::to_string(kKittyImageIds[1 - turn]));
    }
}

TEST(KittyFrame, DeletionOfBothImages) {
    std::string out, before;
    append_kitty_deletion(out);
    const std::vector<Command> cs = commands(out, before);
    EXPECT_EQ(before, "");
    // The loop below indexes both commands, so the test has to stop here if there are fewer.
    ASSERT_EQ(cs.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(cs[static_cast<std::size_t>(i)].keys.at("a"), "d");
        EXPECT_EQ(cs[static_cast<std::size_t>(i)].keys.at("d"), "I");
        EXPECT_EQ(cs[static_cast<std::size_t>(i)].keys.at("i"), std::to_string(kKittyImageIds[i]));
    }
}

}  // namespace
}  // namespace terminal
