/*
 * Turns a frame of palette indices into kitty graphics commands: expanded to RGB, compressed,
 * base64-coded, split into chunks and placed at the layout's first cell. The mode entry at the end
 * ties this to a session: lay_out stores the layout that encode later uses, so it has to run
 * first. That layout and the turn are single globals, shared by every use of the mode.
 */
#include "terminal/kitty.h"

#include <zlib.h>

#include <algorithm>
#include <charconv>

#include "terminal/description.h"
#include "terminal/modes.h"
#include "terminal/picture.h"

namespace terminal {
namespace {

constexpr std::size_t kPixels = kScreenWidth * kScreenHeight;
constexpr std::size_t kChunk = 4096;  // base64 bytes per command, as the protocol allows

// Three bytes become four digits, and a short last group is padded with '='. The single byte 4D
// gives v = 4D0000 and the digits 19 and 16, so "TQ==".
void append_base64(std::string& out, const std::uint8_t* data, std::size_t n) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < n; i += 3) {
        const std::uint32_t v = static_cast<std::uint32_t>(data[i]) << 16 |
                                (i + 1 < n ? static_cast<std::uint32_t>(data[i + 1]) << 8 : 0) |
                                (i + 2 < n ? data[i + 2] : 0);
        out += kDigits[v >> 18];
        out += kDigits[v >> 12 & 63];
        out += i + 1 < n ? kDigits[v >> 6 & 63] : '=';
        out += i + 2 < n ? kDigits[v & 63] : '=';
    }
}

void append_deletion(std::string& out, std::uint32_t id) {
    out += "\x1b_Ga=d,d=I,q=2,i=";
    append_number(out, id);
    out += "\x1b\\";
}

}  // namespace

KittyLayout fit_kitty(int cols, int rows, int cell_width, int cell_height) {
    const long long width = static_cast<long long>(cols) * cell_width;
    const long long height = static_cast<long long>(rows) * cell_height;
    long long w = width, h = height;
    // Cross-multiplied, so the 4:3 test needs no fractions. 80 x 24 cells of 8 x 16 are 640 x 384
    // pixels: 1920 >= 1536, so the height is the limit and w becomes 512.
    if (width * 3 >= height * 4) {
        w = height * 4 / 3;
    } else {
        h = width * 3 / 4;
    }
    KittyLayout layout;
    // Rounded to the nearest whole cell: 512 pixels at 8 each give 64 columns, with 8 left free on
    // the left. The lower bound keeps one cell where rounding would give none.
    layout.cols = std::clamp(static_cast<int>((2 * w + cell_width) / (2 * cell_width)), 1, cols);
    layout.rows = std::clamp(static_cast<int>((2 * h + cell_height) / (2 * cell_height)), 1, rows);
    layout.left = (cols - layout.cols) / 2;
    layout.top = (rows - layout.rows) / 2;
    return layout;
}

void encode_kitty(const std::uint8_t* screen, const std::uint32_t* colours, const KittyLayout& layout,
                  int turn, std::string& out) {
    // Being static keeps some 384 kB off the stack, but calls share these buffers and so must not
    // overlap.
    static std::uint8_t rgb[kPixels * 3];
    static std::uint8_t packed[kPixels * 3 + kPixels / 100 + 64];  // above compressBound(rgb)
    for (std::size_t i = 0; i < kPixels; ++i) {
        const std::uint32_t c = colours[screen[i]];
        rgb[3 * i] = static_cast<std::uint8_t>(c >> 16);
        rgb[3 * i + 1] = static_cast<std::uint8_t>(c >> 8);
        rgb[3 * i + 2] = static_cast<std::uint8_t>(c);
    }
    uLongf size = sizeof packed;
    const bool zipped = compress2(packed, &size, rgb, sizeof rgb, Z_BEST_SPEED) == Z_OK;
    // When compression fails the raw RGB goes out instead, and o=z is left off below so that the
    // terminal does not try to inflate it.
    const std::uint8_t* data = zipped ? packed : rgb;
    const std::size_t n = zipped ? size : sizeof rgb;

    out += "\x1b[";
    append_number(out, static_cast<std::uint32_t>(layout.top + 1));
    out += ';';
    append_number(out, static_cast<std::uint32_t>(layout.left + 1));
    out += 'H';

    std::string encoded;
    encoded.reserve((n + 2) / 3 * 4);
    append_base64(encoded, data, n);
    // kChunk is a multiple of 4, so no base64 group is split between commands. Only the first
    // command carries the picture's keys; m=1 announces another chunk, m=0 ends the image.
    for (std::size_t at = 0; at < encoded.size(); at += kChunk) {
        const bool more = at + kChunk < encoded.size();
        out += "\x1b_G";
        if (at == 0) {
            out += "a=T,f=24,C=1,q=2,p=1,s=";
            append_number(out, kScreenWidth);
            out += ",v=";
            append_number(out, kScreenHeight);
            out += ",i=";
            append_number(out, kKittyImageIds[turn]);
            out += ",c=";
            append_number(out, static_cast<std::uint32_t>(layout.cols));
            out += ",r=";
            append_number(out, static_cast<std::uint32_t>(layout.rows));
            if (zipped) out += ",o=z";
            out += ',';
        }
        out += more ? "m=1;" : "m=0;";
        out.append(encoded, at, kChunk);
        out += "\x1b\\";
    }
    // Comes after the new image is placed; deleting first would leave the area empty in between.
    append_deletion(out, kKittyImageIds[1 - turn]);
}

void append_kitty_deletion(std::string& out) {
    for (std::uint32_t id : kKittyImageIds) append_deletion(out, id);
}

// The kitty mode's entry: the two ids take turns, frame by frame.
namespace {

KittyLayout g_layout;
int g_turn = 0;

bool lay_out(const Area& area) {
    g_layout = fit_kitty(area.cols, area.rows, area.cell_width, area.cell_height);
    return true;
}

void encode(const std::uint8_t* screen, const std::uint32_t* colours, std::string& out) {
    encode_kitty(screen, colours, g_layout, g_turn, out);
    g_turn = 1 - g_turn;
}

// A terminal that answered the graphics query, its pixels known; not inside
// a multiplexer, which passes none of it on.
bool draws_for(const Description& terminal) {
    return terminal.answers.kitty && !terminal.multiplexer && terminal.pixels_known();
}
Area area_for(const Description& terminal) { return terminal.area(); }

}  // namespace

extern const Mode kKittyMode{"kitty", draws_for, area_for, lay_out, encode, append_kitty_deletion, false};

}  // namespace terminal
