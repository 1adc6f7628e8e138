// relief/height_map.h - the relief that the lights play over.
//
// build_height_map stamps the 32 x 32 ReliefTile (heights 10 and 50) over the
// map in a 10 x 7 grid, then twice more across the middle, off the grid, at
// corners (100, 100) and (131, 100). smooth_height_map is one in-place pass of
// a four-neighbour average over map rows 1 to 198; the driver runs it twice.
// Neighbours are taken by linear offset, so they run across row ends, and a
// pass sees the new values of the left and upper neighbours.
#pragma once

#include <cstdint>

#include "common/types.h"

namespace intro {

inline constexpr int kTileSize = 32;

// The tile, row-major, tile (r, c) at r*32 + c; every byte is 10 or 50.
struct ReliefTile {
    std::uint8_t bytes[kTileSize * kTileSize];
};
extern const ReliefTile kReliefTile;

// Copies the tile with its top-left corner at map offset p; tile rows that
// would fall below map row 199 are dropped.
void stamp_tile(HeightMap& map, std::uint32_t p);

void build_height_map(HeightMap& map);
void smooth_height_map(HeightMap& map);

}  // namespace intro
