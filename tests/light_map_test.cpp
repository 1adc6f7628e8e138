// The light map against samples worked out by hand from the rule that
// relief/light_map.h states, and against an integer form of that rule.
#include <gtest/gtest.h>

#include <set>

#include "relief/light_map.h"

namespace {

const intro::LightMap& built_map() {
    static intro::LightMap map;
    static bool built = false;
    if (!built) {
        intro::build_light_map(map);
        built = true;
    }
    return map;
}

int at(int row, int column) { return built_map().levels[row * 256 + column]; }

TEST(LightMap, SamplesWorkedOutByHand) {
    struct Sample {
        int row, column, level;
    };
    const Sample samples[] = {
        {128, 128, 255}, {128, 129, 253}, {129, 129, 253}, {126, 127, 251}, {126, 126, 249},
        {128, 160, 191}, {96, 96, 165},   {37, 128, 73},   {128, 200, 111}, {120, 128, 239},
        {121, 128, 241}, {254, 128, 3},   {128, 1, 1},     {1, 128, 1},     {128, 255, 1},
        {255, 128, 1},   {128, 0, 0},     {0, 128, 0},     {0, 0, 0},       {117, 1, 1},
        {116, 1, 0},     {38, 38, 1},     {38, 37, 0},
    };
    for (const Sample& s : samples) {
        EXPECT_EQ(at(s.row, s.column), s.level) << "(" << s.row << ", " << s.column << ")";
    }
}

// The same table from integers alone: k is the smallest k >= 0 with k*k + k >= n.
TEST(LightMap, EqualsTheIntegerRule) {
    for (int row = 0; row < 256; ++row) {
        for (int column = 0; column < 256; ++column) {
            const int n = (128 - column) * (128 - column) + (128 - row) * (128 - row);
            int k = 0;
            while (k * k + k < n) ++k;
            const int expected = 2 * k > 255 ? 0 : 255 - 2 * k;
            ASSERT_EQ(at(row, column), expected) << "(" << row << ", " << column << ")";
        }
    }
}

TEST(LightMap, CountsAndSymmetry) {
    std::set<int> values;
    int non_zero = 0;
    for (int i = 0; i < 65536; ++i) {
        const int v = built_map().levels[i];
        values.insert(v);
        non_zero += v != 0;
        EXPECT_TRUE(v == 0 || v % 2 == 1) << i;
    }
    EXPECT_EQ(values.size(), 129u);
    EXPECT_EQ(non_zero, 51101);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(at(0, i), 0);
        EXPECT_EQ(at(i, 0), 0);
    }
    for (int r = 1; r < 256; ++r) {
        for (int c = 1; c < 256; ++c) {
            ASSERT_EQ(at(r, c), at(c, r));
            ASSERT_EQ(at(r, c), at(256 - r, 256 - c));
        }
    }
}

}  // namespace
