#include "text/text_line.h"

namespace intro {
namespace {

// A cell row holds 0 or 1 per pixel, so its bytes read as a word become a
// mask by a multiply (0 -> 00h, 1 -> FFh, no carries), and a character's
// pixels are written a word at a time: the widest plain word of the target.
using Word = unsigned long;
constexpr int kWords = 8 / sizeof(Word);
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the masks take pixel j as byte j of a word");

constexpr Word kBytes01 = static_cast<Word>(0x0101010101010101ull);

inline Word load(const std::uint8_t* p) {
    Word w;
    __builtin_memcpy(&w, p, sizeof w);
    return w;
}

inline void store(std::uint8_t* p, Word w) { __builtin_memcpy(p, &w, sizeof w); }

// Where mask `m` is FFh the colour bytes `c`, elsewhere what `w` holds.
inline Word blend(Word w, Word m, Word c) { return (w & ~m) | (c & m); }

// One character whose shadow and face lie inside the frame, one frame row at
// a time: frame row q takes the shadow of cell row q - 1 (one pixel right, so
// its ink spans the character's eight columns from the second on and one
// column beyond) and then the face of cell row q over it. That is what
// draw_glyph for the shadow and then for the face would write, since
// neighbouring characters never overlap; each pixel is read and written once
// a row, and no load waits for a store to a part of the same word (which
// costs a modern processor a dozen cycles a row).
[[maybe_unused]] bool draw_character_by_frame_rows(std::uint8_t* p, const std::uint8_t (&glyph)[8][8], std::uint8_t face, std::uint8_t shadow) {
    Word ink[8][kWords];
    Word any = 0;
    for (int r = 0; r < 8; ++r) {
        for (int k = 0; k < kWords; ++k) any |= ink[r][k] = load(glyph[r] + k * sizeof(Word));
    }
    if (any == 0) return false;  // a blank
    constexpr int kTop = 8 * (sizeof(Word) - 1);  // the last pixel's byte in a word
    const Word face_bytes = kBytes01 * face;
    const Word shadow_bytes = kBytes01 * shadow;
    for (int q = 0; q <= 8; ++q, p += kWidth) {
        Word beyond = 0;  // the shadow's ink in the column after the cell
        Word shade[kWords] = {};
        if (q > 0) {
            Word carry = 0;
            for (int k = 0; k < kWords; ++k) {
                shade[k] = ink[q - 1][k] << 8 | carry;
                carry = ink[q - 1][k] >> kTop;
            }
            beyond = carry;
        }
        for (int k = 0; k < kWords; ++k) {
            const Word lit = q < 8 ? ink[q][k] : 0;
            if ((shade[k] | lit) == 0) continue;
            std::uint8_t* at = p + k * sizeof(Word);
            store(at, blend(blend(load(at), shade[k] * 0xFF, shadow_bytes), lit * 0xFF, face_bytes));
        }
        if (beyond != 0) p[8] = shadow;
    }
    return true;
}

// Blends one cell row's ink in `colour_bytes` over the eight pixels at `out`.
[[maybe_unused]] inline void ink_row(std::uint8_t* out, const Word (&ink)[kWords], Word colour_bytes) {
    for (int k = 0; k < kWords; ++k) {
        std::uint8_t* at = out + k * sizeof(Word);
        store(at, blend(load(at), ink[k] * 0xFF, colour_bytes));
    }
}

// The same, a cell row at a time: the face of cell row r on frame row r, then
// its shadow one row down and one pixel right, so that every frame row gets
// its shadow (from the row above) before its face. Where a word is narrower
// than a cell row (the 386) this takes fewer instructions than carrying the
// shadow's shift from word to word. With the pages' colours (kPageColours:
// face FFh, shadow FEh) a blend needs no colour: where the mask is FFh, FFh
// over w is w | mask, and FEh is (w | mask) ^ ink, ink being the mask's 01h.
template <bool kPageColours>
[[maybe_unused]] bool draw_character_by_cell_rows(std::uint8_t* p, const std::uint8_t (&glyph)[8][8], std::uint8_t face,
                                 std::uint8_t shadow) {
    const Word face_bytes = kBytes01 * face;
    const Word shadow_bytes = kBytes01 * shadow;
    Word inked = 0;
    // Unrolled: the rows' offsets become constants and the loop's count goes.
#pragma GCC unroll 8
    for (int r = 0; r < 8; ++r, p += kWidth) {
        Word ink[kWords];
        Word any = 0;
        for (int k = 0; k < kWords; ++k) any |= ink[k] = load(glyph[r] + k * sizeof(Word));
        if (any == 0) continue;
        inked = any;
        if constexpr (kPageColours) {
            for (int k = 0; k < kWords; ++k) {
                const Word mask = ink[k] * 0xFF;
                std::uint8_t* at = p + k * sizeof(Word);
                store(at, load(at) | mask);
                at += kWidth + 1;
                store(at, (load(at) | mask) ^ ink[k]);
            }
        } else {
            ink_row(p, ink, face_bytes);
            ink_row(p + kWidth + 1, ink, shadow_bytes);
        }
    }
    return inked != 0;
}

// Draws one character inside the frame; false where its cell has no ink.
bool draw_character(std::uint8_t* p, const std::uint8_t (&glyph)[8][8], std::uint8_t face, std::uint8_t shadow) {
    if constexpr (kWords == 1) {
        return draw_character_by_frame_rows(p, glyph, face, shadow);
    } else if (face == kTextFace && shadow == kTextShadow) {
        return draw_character_by_cell_rows<true>(p, glyph, face, shadow);
    } else {
        return draw_character_by_cell_rows<false>(p, glyph, face, shadow);
    }
}

}  // namespace

void draw_glyph(FrameBuffer& frame, const GlyphCells& cells, std::uint16_t cell, std::uint16_t x,
                std::uint16_t y, std::uint8_t colour) {
    const std::uint8_t(&glyph)[8][8] = cells.cells[cell];
    const std::uint32_t p = static_cast<std::uint32_t>(y) * kWidth + x;
    const bool inside = p + 7 * kWidth + 7 < kPixels;
    const Word colour_bytes = kBytes01 * colour;
    for (int r = 0; r < 8; ++r) {
        const std::uint32_t row = p + static_cast<std::uint32_t>(r) * kWidth;
        if (inside) {
            for (int k = 0; k < kWords; ++k) {
                const Word ink = load(glyph[r] + k * sizeof(Word));
                if (ink == 0) continue;  // blanks and empty rows cost one test
                std::uint8_t* out = frame.pixels + row + k * sizeof(Word);
                store(out, blend(load(out), ink * 0xFF, colour_bytes));
            }
            continue;
        }
        for (int j = 0; j < 8; ++j) {
            if (glyph[r][j] != 0 && row + j < kPixels) frame.pixels[row + j] = colour;
        }
    }
}

void draw_text_line(FrameBuffer& frame, const GlyphCells& cells, const std::uint8_t* record,
                    std::uint8_t face, std::uint8_t shadow) {
    auto pen_x = static_cast<std::uint16_t>(2 * record[0]);
    const std::uint16_t pen_y = record[1];
    // A code whose cell this line has found without ink (the spaces between
    // words, mostly): its next ones cost one test.
    int blank = -1;
    for (int k = 0; k < kMaxLineChars; ++k) {
        const std::uint8_t code = record[2 + k];
        if (code == 0) return;
        const auto cell = static_cast<std::uint16_t>(code - 1);
        const std::uint32_t p = static_cast<std::uint32_t>(pen_y) * kWidth + pen_x;
        if (code != blank) {
            if (p + 8 * kWidth + 8 < kPixels) {
                if (!draw_character(frame.pixels + p, cells.cells[cell], face, shadow)) blank = code;
            } else {
                draw_glyph(frame, cells, cell, static_cast<std::uint16_t>(pen_x + 1),
                           static_cast<std::uint16_t>(pen_y + 1), shadow);
                draw_glyph(frame, cells, cell, pen_x, pen_y, face);
            }
        }
        pen_x = static_cast<std::uint16_t>(pen_x + 8);
    }
}

}  // namespace intro
