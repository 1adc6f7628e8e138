// The two light paths against entries worked out by hand from the rule that
// relief/light_paths.h states, and the properties that follow from it.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "relief/light_paths.h"

namespace {

struct Paths {
    intro::LightPath one, two;
    Paths() { intro::build_light_paths(one, two); }
};

const Paths& paths() {
    static const Paths p;
    return p;
}

TEST(LightPaths, EntriesWorkedOutByHand) {
    struct Row {
        int e, x1, y1, x2, y2;
    };
    const Row rows[] = {
        {0, 160, 150, 160, 150},  {1, 161, 150, 158, 150},  {2, 163, 150, 156, 150},
        {3, 166, 150, 153, 150},  {21, 199, 146, 120, 146}, {30, 215, 143, 105, 143},
        {45, 238, 135, 81, 135},  {60, 255, 125, 64, 125},  {89, 270, 100, 50, 100},
        {90, 270, 100, 50, 100},  {91, 270, 99, 50, 99},    {135, 238, 64, 81, 64},
        {179, 161, 50, 158, 50},  {180, 160, 50, 160, 50},  {181, 158, 50, 161, 50},
        {225, 81, 64, 238, 64},   {269, 50, 99, 270, 99},   {270, 50, 100, 270, 100},
        {271, 50, 100, 270, 100}, {315, 81, 135, 238, 135}, {357, 153, 150, 166, 150},
        {359, 158, 150, 161, 150},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.e);
        EXPECT_EQ(paths().one.entries[r.e].x, r.x1);
        EXPECT_EQ(paths().one.entries[r.e].y, r.y1);
        EXPECT_EQ(paths().two.entries[r.e].x, r.x2);
        EXPECT_EQ(paths().two.entries[r.e].y, r.y2);
    }
}

TEST(LightPaths, PathTwoRunsPathOneBackwards) {
    int mirrored_319 = 0;
    int mirrored_320 = 0;
    for (int e = 0; e < 360; ++e) {
        const intro::LightPos a = paths().one.entries[e];
        const intro::LightPos b = paths().two.entries[e];
        const intro::LightPos back = paths().one.entries[(360 - e) % 360];
        EXPECT_EQ(b.x, back.x) << e;
        EXPECT_EQ(b.y, back.y) << e;
        EXPECT_EQ(a.y, b.y) << e;
        mirrored_319 += b.x == 319 - a.x;
        mirrored_320 += b.x == 320 - a.x;
    }
    // Rounding towards minus infinity: 320 - x only where s * 110 is a
    // multiple of 128 (entries 0, 30, 85-95, 150, 180, 210, 265-275, 330).
    EXPECT_EQ(mirrored_319, 332);
    EXPECT_EQ(mirrored_320, 28);
}

TEST(LightPaths, ShapeOfTheEllipse) {
    const intro::LightPath& p = paths().one;
    int min_x = 999, max_x = -999, min_y = 999, max_y = -999;
    std::set<std::pair<int, int>> points, sampled;
    for (int e = 0; e < 360; ++e) {
        const intro::LightPos q = p.entries[e];
        min_x = std::min<int>(min_x, q.x);
        max_x = std::max<int>(max_x, q.x);
        min_y = std::min<int>(min_y, q.y);
        max_y = std::max<int>(max_y, q.y);
        points.insert({q.x, q.y});
        if (e % 3 == 0) sampled.insert({q.x, q.y});
        const intro::LightPos next = p.entries[(e + 1) % 360];
        EXPECT_LE(std::abs(next.x - q.x), 3) << e;
        EXPECT_LE(std::abs(next.y - q.y), 3) << e;
    }
    EXPECT_EQ(min_x, 50);
    EXPECT_EQ(max_x, 270);
    EXPECT_EQ(min_y, 50);
    EXPECT_EQ(max_y, 150);
    EXPECT_EQ(points.size(), 354u);
    EXPECT_EQ(sampled.size(), 120u);
    for (auto [a, b] : {std::pair{75, 76}, {89, 90}, {104, 105}, {255, 256}, {270, 271}, {284, 285}}) {
        EXPECT_EQ(p.entries[a].x, p.entries[b].x) << a;
        EXPECT_EQ(p.entries[a].y, p.entries[b].y) << a;
    }
}

}  // namespace
