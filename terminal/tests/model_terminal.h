// terminal/tests/model_terminal.h - the one model terminal of the printer's
// tests: it takes only what the printer may send, and fails on anything else.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/shared/cp437.h"
#include "terminal/printer.h"

namespace terminal {

// A terminal that takes only what the text rendition may send: cursor
// placing, SGR colours of one depth (in 16 colours only the SGR that ANSI.SYS
// knows: 0, 1, 30-37, 40-47), and characters of one charset. It wraps as a
// VT100 does (the cursor stays on the last column), or at once, as CTerm and
// ANSI.SYS do: writing the last column moves the cursor to the next row, and
// writing the last row's last column scrolls the page.
struct ModelTerminal {
    int cols, rows;
    Colours depth;
    Charset charset;
    bool wraps_at_once = false;
    std::vector<Cell> cells;
    int row = 0, col = 0;
    Cell pen{0, 7, 0};
    int scrolls = 0;

    ModelTerminal(int c, int r, Colours d, Charset cs, bool at_once = false)
        : cols(c), rows(r), depth(d), charset(cs), wraps_at_once(at_once), cells(static_cast<std::size_t>(c * r)) {}

    void sgr(const std::vector<int>& p) {
        for (std::size_t i = 0; i < p.size(); ++i) {
            if (depth == Colours::ansi_16) {
                const int v = p[i];
                if (v == 0) pen.fg = 7, pen.bg = 0;
                else if (v == 1) pen.fg |= 8;
                else if (v >= 30 && v <= 37) pen.fg = (pen.fg & 8) | static_cast<std::uint32_t>(v - 30);
                else if (v >= 40 && v <= 47) pen.bg = static_cast<std::uint32_t>(v - 40);
                else FAIL() << "SGR " << v << " in 16 colours";
                continue;
            }
            ASSERT_TRUE(p[i] == 38 || p[i] == 48) << "SGR " << p[i];
            std::uint32_t& target = p[i] == 38 ? pen.fg : pen.bg;
            if (depth == Colours::true_colour) {
                ASSERT_TRUE(i + 4 < p.size() && p[i + 1] == 2);
                target = static_cast<std::uint32_t>(p[i + 2] << 16 | p[i + 3] << 8 | p[i + 4]);
                i += 4;
            } else {
                ASSERT_TRUE(i + 2 < p.size() && p[i + 1] == 5);
                target = static_cast<std::uint32_t>(p[i + 2]);
                i += 2;
            }
        }
    }

    void put(std::uint8_t code) {
        ASSERT_TRUE(row < rows && col < cols);
        Cell c = pen;
        c.code = code;
        cells[static_cast<std::size_t>(row * cols + col)] = c;
        if (col + 1 < cols) {
            ++col;
        } else if (wraps_at_once) {
            col = 0;
            if (row + 1 < rows) {
                ++row;
            } else {
                cells.erase(cells.begin(), cells.begin() + cols);
                cells.resize(static_cast<std::size_t>(cols * rows));
                ++scrolls;
            }
        }
    }

    void play(const std::string& bytes) {
        for (std::size_t i = 0; i < bytes.size();) {
            const auto b = static_cast<std::uint8_t>(bytes[i]);
            if (b != 0x1B) {
                ASSERT_GE(b, 0x20) << "a control byte at " << i;
                if (charset == Charset::cp437 || b < 0x80) {
                    put(b);
                    ++i;
                    continue;
                }
                // UTF-8: the code page 437 code of the character.
                const int n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
                char32_t cp = b & (0x7F >> n);
                for (int k = 1; k < n; ++k) cp = cp << 6 | (static_cast<std::uint8_t>(bytes[i + k]) & 0x3F);
                int code = 0;
                for (int c = 1; c < 256 && code == 0; ++c) {
                    if (cp437::to_unicode(static_cast<std::uint8_t>(c)) == cp) code = c;
                }
                ASSERT_NE(code, 0) << "U+" << std::hex << static_cast<unsigned>(cp);
                put(static_cast<std::uint8_t>(code));
                i += static_cast<std::size_t>(n);
                continue;
            }
            ASSERT_EQ(bytes.compare(i, 2, "\x1b["), 0) << "unexpected byte at " << i;
            const std::size_t final_at = bytes.find_first_of("HCm", i + 2);
            ASSERT_NE(final_at, std::string::npos);
            std::vector<int> p;
            const std::string body = bytes.substr(i + 2, final_at - i - 2);
            for (std::size_t at = 0; at <= body.size();) {
                const std::size_t end = body.find(';', at);
                p.push_back(std::atoi(body.substr(at, end - at).c_str()));
                if (end == std::string::npos) break;
                at = end + 1;
            }
            switch (bytes[final_at]) {
                case 'H': row = p[0] - 1; col = p[1] - 1; break;
                case 'C': col += p[0] < 1 ? 1 : p[0]; break;
                case 'm': sgr(p); break;
            }
            i = final_at + 1;
        }
    }
};

// What a 16-colour cell shows in each quarter (upper left, upper right,
// lower left, lower right): the ANSI colours there, by quarters of the
// foreground over the background (0..4) for the shades; a character is its
// code and colours.
inline std::array<int, 4> look(const Cell& c) {
    const int f = static_cast<int>(c.fg), b = static_cast<int>(c.bg);
    const auto solid = [](int colour) { return colour * 100; };
    const auto shade = [&](int quarters) {
        // The same mix either way round: the lesser colour first.
        return f < b ? 10000 + f * 100 * 5 + b * 5 + quarters : 10000 + b * 100 * 5 + f * 5 + (4 - quarters);
    };
    switch (c.code) {
        case ' ': return {solid(b), solid(b), solid(b), solid(b)};
        case kFullBlock: return {solid(f), solid(f), solid(f), solid(f)};
        case kUpperHalf: return {solid(f), solid(f), solid(b), solid(b)};
        case kLowerHalf: return {solid(b), solid(b), solid(f), solid(f)};
        case kLeftHalf: return {solid(f), solid(b), solid(f), solid(b)};
        case kRightHalf: return {solid(b), solid(f), solid(b), solid(f)};
        case kLightShade: return {shade(1), shade(1), shade(1), shade(1)};
        case kMediumShade: return {shade(2), shade(2), shade(2), shade(2)};
        case kDarkShade: return {shade(3), shade(3), shade(3), shade(3)};
        default: return {-1, c.code, f, b};
    }
}

}  // namespace terminal
