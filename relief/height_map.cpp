#include "relief/height_map.h"

namespace intro {
namespace {

constexpr std::uint8_t kLow = 10;
constexpr std::uint8_t kHigh = 50;

// '#' high ground, '.' low ground; one string per tile row.
constexpr const char* kTilePattern[kTileSize] = {
    "....#######.........######...###",
    "....#######.........#####....###",
    "....######.......######......###",
    ".....####.......######......##..",
    "................#####.....####..",
    "................##.......###....",
    "...........######......####.....",
    "..........#######....######.....",
    "#...####..#####.....########....",
    "##.##########......#########....",
    "##.#########.....#####....###...",
    "########.........###.......#####",
    "########........###.........####",
    "#######..###...####..........###",
    "###.....#####..###............##",
    "......######...###....#.#......#",
    "....########...###.....##.......",
    "....########....##......##......",
    "....########....####....####....",
    "##.....######...######..####....",
    "###.....###.##.#######...#######",
    "####....#......#######....######",
    "####...........#######....######",
    "####...........#######....######",
    "###.......##...#######....######",
    "##.......###....######....######",
    "#.......#####...#####....#######",
    "........#####...#####...#####...",
    ".......#####..........#####.....",
    "##...#######.........#####......",
    "###..######.........#####.......",
    "###..######........######.......",
};

constexpr ReliefTile make_tile() {
    ReliefTile tile{};
    for (int r = 0; r < kTileSize; ++r) {
        for (int c = 0; c < kTileSize; ++c) {
            tile.bytes[r * kTileSize + c] = kTilePattern[r][c] == '#' ? kHigh : kLow;
        }
    }
    return tile;
}

// The map offset of the corner (x, y).
constexpr std::uint32_t at(std::uint32_t x, std::uint32_t y) { return y * kWidth + x; }

// The grid: 7 bands of 10 tiles; the seventh, from row 192, keeps only the
// tile's first 8 rows.
constexpr std::uint32_t kGridColumns = kWidth / kTileSize;                   // 10
constexpr std::uint32_t kGridRows = (kHeight + kTileSize - 1) / kTileSize;   // 7

// The two stamps across the middle, off the grid; the later one wins on the
// column they share, 131.
constexpr std::uint32_t kMiddleStamp1 = at(100, 100);  // offset 32100
constexpr std::uint32_t kMiddleStamp2 = at(131, 100);  // offset 32131

}  // namespace

constexpr ReliefTile kReliefTile = make_tile();

void stamp_tile(HeightMap& map, std::uint32_t p) {
    for (int r = 0; r < kTileSize; ++r) {
        const std::uint32_t row = p + static_cast<std::uint32_t>(r) * kWidth;
        if (row >= kPixels) return;  // this and all later tile rows fall below the map
        for (int c = 0; c < kTileSize; ++c) map.heights[row + c] = kReliefTile.bytes[r * kTileSize + c];
    }
}

void build_height_map(HeightMap& map) {
    for (std::uint32_t t = 0; t < kGridRows; ++t) {
        for (std::uint32_t u = 0; u < kGridColumns; ++u) stamp_tile(map, at(u * kTileSize, t * kTileSize));
    }
    stamp_tile(map, kMiddleStamp1);
    stamp_tile(map, kMiddleStamp2);
}

void smooth_height_map(HeightMap& map) {
    std::uint8_t* h = map.heights;
    for (std::uint32_t o = kWidth; o < kPixels - kWidth; ++o) {
        // Signed byte reads, 16-bit sum, logical shift: for heights 10..50 the
        // plain mean of the four neighbours rounded down.
        const auto sum = static_cast<std::uint16_t>(
            static_cast<std::int8_t>(h[o - 1]) + static_cast<std::int8_t>(h[o + 1]) +
            static_cast<std::int8_t>(h[o + kWidth]) + static_cast<std::int8_t>(h[o - kWidth]));
        h[o] = static_cast<std::uint8_t>(sum >> 2);
    }
}

}  // namespace intro
