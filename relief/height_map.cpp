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
    for (std::uint32_t t = 0; t < 7; ++t) {
        for (std::uint32_t u = 0; u < 10; ++u) stamp_tile(map, t * 10240 + u * 32);
    }
    stamp_tile(map, 32100);  // corner (100, 100)
    stamp_tile(map, 32131);  // corner (131, 100)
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
