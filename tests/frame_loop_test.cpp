// The whole program on the headless host: start-up, the frame loop's
// counters and pages, present_frame's mapping and the way out.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "driver/intro.h"
#include "platform/headless/headless.h"
#include "tests/reference/render_relief_plain.h"
#include "tests/tables.h"
#include "text/pages.h"

namespace {

headless::Result run_with_keys(std::vector<std::uint32_t> keys) {
    headless::Script script;
    script.keys_after_frame = std::move(keys);
    return headless::run(script);
}

TEST(FrameLoop, KeyBeforeStartUpStillShowsOneFrame) {
    const headless::Result r = run_with_keys({0});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.frames, 1u);
    EXPECT_EQ(r.keys_read, 1u);
    EXPECT_EQ(r.font_queries, 1u);
    EXPECT_EQ(r.modes, (std::vector<std::uint8_t>{0x13, 0x03}));
    // Every table was built before that frame.
    EXPECT_EQ(std::memcmp(intro::height_map().heights, testing_tables::heights().heights, 64000), 0);
    EXPECT_EQ(std::memcmp(intro::light_map().levels, testing_tables::light_map().levels, 65536), 0);
    EXPECT_EQ(intro::light_path(2).entries[1].x, 158);
    EXPECT_EQ(intro::frame_state().frame_counter, 1);
    EXPECT_EQ(intro::frame_state().path_index, 0);
    EXPECT_EQ(intro::frame_state().page, 1);
}

TEST(FrameLoop, ExactlyOneKeystrokeIsTaken) {
    const headless::Result r = run_with_keys({9, 5, 5});  // in any order
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.frames, 5u);  // a key arriving during frame 5 ends the run after it
    EXPECT_EQ(r.keys_read, 1u);
    EXPECT_EQ(r.keys_left, 2u);
    EXPECT_EQ(r.modes.back(), 0x03);
}

TEST(FrameLoop, PageChoiceFollowsBit6OfTheCounter) {
    struct Case {
        int counter, page;
    };
    for (Case c : {Case{0, 1}, {1, 1}, {63, 1}, {64, 2}, {0x5A, 2}, {127, 2}, {128, 1}, {191, 1},
                   {192, 2}, {255, 2}}) {
        EXPECT_EQ(intro::page_for(static_cast<std::uint8_t>(c.counter)), c.page) << c.counter;
    }
}

struct Observed {
    std::vector<intro::FrameState> states;
    bool screen_ok = true;
    std::uint32_t bad_frame = 0;
    std::vector<std::vector<std::uint8_t>> screens;  // frames 1..10 and 1921..1930
};

void observe(std::uint32_t frame, const std::uint8_t* screen, void* user) {
    auto& o = *static_cast<Observed*>(user);
    o.states.push_back(intro::frame_state());
    const std::uint8_t* fb = intro::frame_buffer().pixels;
    bool ok = true;
    for (int x = 0; x < 320; ++x) ok = ok && screen[x] == 0 && screen[199 * 320 + x] == 0;
    ok = ok && std::memcmp(screen + 320, fb + 640, 198 * 320) == 0;  // screen row s = frame row s + 1
    for (int x = 0; x < 320; ++x) ok = ok && screen[198 * 320 + x] == 0;
    if (!ok && o.screen_ok) {
        o.screen_ok = false;
        o.bad_frame = frame;
    }
    if (frame <= 10 || (frame > 1920 && frame <= 1930)) o.screens.emplace_back(screen, screen + 64000);
}

TEST(FrameLoop, CountersPagesLightsAndScreensOver2000Frames) {
    Observed seen;
    headless::Script script;
    script.keys_after_frame = {2000};
    script.on_frame = observe;
    script.user = &seen;
    const headless::Result r = headless::run(script);
    ASSERT_EQ(r.exit_code, 1);
    ASSERT_EQ(seen.states.size(), 2000u);
    EXPECT_TRUE(seen.screen_ok) << "first bad screen: frame " << seen.bad_frame;

    for (std::uint32_t n = 1; n <= 2000; ++n) {
        const intro::FrameState& s = seen.states[n - 1];
        SCOPED_TRACE(n);
        ASSERT_EQ(s.frame_counter, n % 256);
        ASSERT_EQ(s.path_index, 3 * (n - 1) % 360);
        ASSERT_EQ(s.page, n % 128 >= 64 ? 2 : 1);
        ASSERT_EQ(s.light1.x, testing_tables::path(1).entries[s.path_index].x);
        ASSERT_EQ(s.light1.y, testing_tables::path(1).entries[s.path_index].y);
        ASSERT_EQ(s.light2.x, testing_tables::path(2).entries[s.path_index].x);
        ASSERT_EQ(s.light2.y, testing_tables::path(2).entries[s.path_index].y);
    }
    // The page runs, across the counter's wrap from 255 to 0.
    auto page = [&](int n) { return seen.states[n - 1].page; };
    for (auto [from, to, p] : {std::tuple{1, 63, 1}, {64, 127, 2}, {128, 191, 1}, {192, 255, 2},
                               {256, 319, 1}, {320, 383, 2}}) {
        for (int n = from; n <= to; ++n) ASSERT_EQ(page(n), p) << n;
    }
    for (int n : {1, 121, 241, 1921}) EXPECT_EQ(seen.states[n - 1].path_index, 0) << n;

    // The picture repeats every 1920 frames (120 light steps, 128 page frames).
    ASSERT_EQ(seen.screens.size(), 20u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(seen.screens[i], seen.screens[10 + i]) << "frame " << i + 1;
    EXPECT_NE(seen.screens[0], seen.screens[1]);
}

// Frames 1 and 64 composed again from the plain rule, the tables and the page
// the frame should carry: the driver's wiring of lights, page and copy.
TEST(FrameLoop, FramesOneAnd64AreTheRuleWithTheirPage) {
    struct Wanted {
        std::vector<std::uint8_t> one, sixty_four;
    } wanted;
    headless::Script script;
    script.keys_after_frame = {64};
    script.user = &wanted;
    script.on_frame = [](std::uint32_t frame, const std::uint8_t* screen, void* user) {
        auto& w = *static_cast<Wanted*>(user);
        if (frame == 1) w.one.assign(screen, screen + 64000);
        if (frame == 64) w.sixty_four.assign(screen, screen + 64000);
    };
    ASSERT_EQ(headless::run(script).exit_code, 1);

    struct Case {
        const std::vector<std::uint8_t>& screen;
        int path_index, page;
    };
    for (const Case& c : {Case{wanted.one, 0, 1}, Case{wanted.sixty_four, 189, 2}}) {
        static intro::FrameBuffer fb;
        reference::render_relief_plain(fb, testing_tables::heights(), testing_tables::light_map(),
                                       testing_tables::path(1).entries[c.path_index],
                                       testing_tables::path(2).entries[c.path_index]);
        intro::draw_page(fb, testing_tables::host_cells(), c.page);
        std::vector<std::uint8_t> expected(64000, 0);
        std::memcpy(expected.data() + 320, fb.pixels + 640, 198 * 320);
        EXPECT_EQ(c.screen, expected) << "page " << c.page;
    }
}

TEST(FrameLoop, ColourTableHoldsThePaletteAfterTheRun) {
    const headless::Result r = run_with_keys({3});
    ASSERT_EQ(r.exit_code, 1);
    const std::uint8_t* dac = headless::colour_table();
    EXPECT_EQ(dac[3 * 254], 16);
    EXPECT_EQ(dac[3 * 255], 63);
    EXPECT_EQ(dac[3 * 0xF0], 60);
}

}  // namespace
