// The height map: the stamps, the in-place smoothing and values worked out by
// hand from the rule that relief/height_map.h states.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "relief/height_map.h"

namespace {

std::uint64_t sum(const intro::HeightMap& map) {
    std::uint64_t s = 0;
    for (std::uint8_t h : map.heights) s += h;
    return s;
}

TEST(HeightMap, TileHoldsTwoHeights) {
    int high = 0, low = 0;
    for (std::uint8_t b : intro::kReliefTile.bytes) {
        high += b == 50;
        low += b == 10;
    }
    EXPECT_EQ(high, 480);
    EXPECT_EQ(low, 544);
}

// The map with guard bytes behind it, to see that a stamp near the bottom
// writes nothing past the map.
struct Guarded {
    intro::HeightMap map;
    std::uint8_t guard[32 * 320];
};

TEST(HeightMap, GridCoversTheMapAndWritesNothingOutside) {
    static Guarded g;
    std::memset(&g, 0xEE, sizeof g);
    for (std::uint32_t t = 0; t < 7; ++t) {
        for (std::uint32_t u = 0; u < 10; ++u) intro::stamp_tile(g.map, t * 10240 + u * 32);
    }
    for (std::uint8_t h : g.map.heights) ASSERT_TRUE(h == 10 || h == 50);
    for (std::uint8_t b : g.guard) ASSERT_EQ(b, 0xEE);
}

TEST(HeightMap, StampsBeforeSmoothing) {
    static intro::HeightMap map;
    intro::build_height_map(map);
    const auto& tile = intro::kReliefTile.bytes;
    for (int x = 0; x < 320; ++x) {
        EXPECT_EQ(map.heights[x], tile[x % 32]) << x;                    // tile row 0
        EXPECT_EQ(map.heights[199 * 320 + x], tile[7 * 32 + x % 32]) << x;  // tile row 7
    }
    // The later of the two middle stamps wins on their shared column 131.
    for (int r = 0; r < 32; ++r) {
        EXPECT_EQ(map.heights[(100 + r) * 320 + 131], tile[r * 32]) << r;
        EXPECT_EQ(map.heights[(100 + r) * 320 + 100], tile[r * 32]) << r;
        EXPECT_EQ(map.heights[(100 + r) * 320 + 162], tile[r * 32 + 31]) << r;
    }
}

TEST(HeightMap, FirstPassWorkedOutByHand) {
    static intro::HeightMap map;
    intro::build_height_map(map);
    intro::smooth_height_map(map);
    const int row1[] = {20, 12, 10, 20, 42, 48, 49, 49, 49, 49, 29, 14, 11, 10};
    for (int x = 0; x < 14; ++x) EXPECT_EQ(map.heights[320 + x], row1[x]) << x;
    EXPECT_EQ(sum(map), 1785421u);
}

TEST(HeightMap, FinishedMap) {
    static intro::HeightMap map;
    intro::build_height_map(map);
    intro::smooth_height_map(map);
    intro::smooth_height_map(map);
    EXPECT_EQ(sum(map), 1740227u);
    const int row1[] = {22, 13, 13, 21, 37, 45, 48, 49, 49, 39, 30, 16, 11, 10};
    for (int x = 0; x < 14; ++x) EXPECT_EQ(map.heights[320 + x], row1[x]) << x;
    struct Point {
        int x, y, h;
    };
    for (Point p : {Point{319, 1, 33}, {100, 100, 15}, {131, 100, 19}, {160, 100, 31}, {200, 50, 45}}) {
        EXPECT_EQ(map.heights[p.y * 320 + p.x], p.h) << p.x << "," << p.y;
    }
    std::set<int> values(std::begin(map.heights), std::end(map.heights));
    EXPECT_EQ(values.size(), 41u);
    EXPECT_EQ(*values.begin(), 10);
    EXPECT_EQ(*values.rbegin(), 50);
    // Rows 0 and 199 are never smoothed.
    for (int x = 0; x < 320; ++x) EXPECT_EQ(map.heights[x], intro::kReliefTile.bytes[x % 32]);
}

}  // namespace
