// common/types.h - the buffers and tables that the whole intro shares.
//
// Plain fixed-size data, no behaviour. Every buffer lives for the whole run in
// static storage owned by the driver; routines take them by reference so that
// tests can hand them small fixtures instead.
//
//   FrameBuffer  320 x 200 palette indices, pixel (x, y) at y*320 + x
//   HeightMap    320 x 200 heights, same geometry (10..50 once built)
//   LightMap     256 x 256 spot brightness, entry (R, C) at R*256 + C,
//                always indexed with a 16-bit value
//   LightPath    360 light positions, one per degree of the ellipse
//   GlyphCells   255 cells of 8 x 8 bytes (0 background, 1 ink); code c -> cell c-1
//   TextLine     a text record: column byte, row byte, up to 50 codes, a 0
//
// Addressing is linear throughout: +-1 is the horizontal neighbour and +-320
// the vertical one, with no wrapping at row ends.
#pragma once

#include <cstddef>
#include <cstdint>

namespace intro {

inline constexpr int kWidth = 320;
inline constexpr int kHeight = 200;
inline constexpr std::size_t kPixels = 64000;

struct FrameBuffer {
    std::uint8_t pixels[kPixels];
};

struct HeightMap {
    std::uint8_t heights[kPixels];
};

struct LightMap {
    std::uint8_t levels[65536];
};

// A light's centre in screen pixels: x to the right, y downwards.
struct LightPos {
    std::int16_t x;
    std::int16_t y;
};

inline constexpr int kPathLength = 360;

struct LightPath {
    LightPos entries[kPathLength];
};

inline constexpr int kCellCount = 255;

struct GlyphCells {
    std::uint8_t cells[kCellCount][8][8];
};

// A text record as the pages store it: byte 0 the column byte (x = 2 * it),
// byte 1 the top FrameBuffer row, then up to 50 code page 437 codes and a 0.
inline constexpr int kMaxLineChars = 50;

struct TextLine {
    std::uint8_t bytes[2 + kMaxLineChars + 1];
};

// The 8 x 8 font a platform reports: 256 characters of 8 row bytes, top row
// first, bit 7 the leftmost pixel.
inline constexpr std::size_t kFontBytes = 2048;

// Colour indices with a fixed role.
inline constexpr std::uint8_t kBlack = 0;
inline constexpr std::uint8_t kBrightestRelief = 253;
inline constexpr std::uint8_t kTextShadow = 254;
inline constexpr std::uint8_t kTextFace = 255;

}  // namespace intro
