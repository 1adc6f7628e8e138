// The frame clock on a fake clock: displays of many refresh rates, a stall
// and a clock that jumps back, each simulated as the page runs it (at each
// refresh the host computes the frames that are due and shows the newest);
// then hosts as bbs-intro runs them, whose passes and shows take time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/shared/frame_clock.h"

namespace {

using frame_clock::FrameClock;

// 25.175 MHz / (800 x 449), worked out by hand: 70.0863 frames a second.
constexpr double kRate = 70.0863;

struct Display {
    double hz;
    // Refreshes that never happen (a stalled machine): from, to (seconds).
    double stall_from = -1, stall_to = -1;
};

struct Played {
    std::uint64_t computed = 0;            // frames computed by the end
    std::vector<std::uint64_t> shown;      // the frame on screen after each refresh
    std::vector<double> times;             // the time of each refresh
    std::uint64_t most_in_one_refresh = 0; // frames computed at one refresh
};

Played simulate(const Display& d, double seconds) {
    FrameClock clock;
    clock.start(0.0);
    Played run;
    const auto refreshes = static_cast<std::int64_t>(std::floor(seconds * d.hz));
    for (std::int64_t k = 0; k <= refreshes; ++k) {
        const double now = static_cast<double>(k) / d.hz;
        if (now > d.stall_from && now < d.stall_to) continue;
        const std::uint64_t before = run.computed;
        while (clock.due_by(now, run.computed) > run.computed) ++run.computed;
        run.most_in_one_refresh = std::max(run.most_in_one_refresh, run.computed - before);
        run.shown.push_back(run.computed);
        run.times.push_back(now);
    }
    return run;
}

std::uint64_t distinct(const std::vector<std::uint64_t>& shown) {
    std::uint64_t n = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) n += i == 0 || shown[i] != shown[i - 1];
    return n;
}

TEST(FrameClock, RateIsTheModesRefresh) { EXPECT_NEAR(frame_clock::kModeRate, kRate, 1e-4); }

TEST(FrameClock, KeepsSeventyFramesASecondOnEveryDisplay) {
    // hz, frames shown (distinct) in 10 s: every frame from 70 Hz on, one new
    // frame per refresh below it.
    struct Case {
        double hz;
        std::uint64_t shown;
    };
    const Case cases[] = {{50, 501}, {60, 601}, {70.0863, 701}, {75, 701},
                          {120, 701}, {144, 701}, {240, 701}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        const Played run = simulate({c.hz}, 10.0);
        // Frame 1 at 0 s, frame 701 at 700 / 70.0863 = 9.988 s.
        EXPECT_EQ(run.computed, 701u);
        EXPECT_EQ(distinct(run.shown), c.shown);
        // At every refresh the newest due frame is on screen.
        for (std::size_t i = 0; i < run.shown.size(); i += 37) {
            EXPECT_EQ(run.shown[i], static_cast<std::uint64_t>(std::floor(run.times[i] * kRate + 1e-6)) + 1)
                << "at " << run.times[i] << " s";
        }
        // Never more than two frames for one refresh (50 Hz: 1.4 a refresh).
        EXPECT_LE(run.most_in_one_refresh, 2u);
    }
}

TEST(FrameClock, ShowsFramesTwiceOnAFastDisplay) {
    // 144 Hz: 144 refreshes a second for 70 frames, each shown twice or three times.
    const Played run = simulate({144}, 2.0);
    std::uint64_t repeats = 0;
    for (std::size_t i = 1; i < run.shown.size(); ++i) repeats += run.shown[i] == run.shown[i - 1];
    EXPECT_EQ(repeats, run.shown.size() - distinct(run.shown));
    EXPECT_GE(repeats, 140u);
}

TEST(FrameClock, CarriesOnAfterAStallWithoutABurst) {
    // No refresh from 2 s to 3 s: at 3 s one frame follows the last one shown,
    // then the frames go on at the mode's rate from there.
    const Played run = simulate({60, 2.0, 3.0}, 5.0);
    EXPECT_EQ(run.most_in_one_refresh, 2u);
    std::size_t at_3 = 0;
    while (run.times[at_3] < 3.0) ++at_3;
    const std::uint64_t before_stall = run.shown[at_3 - 1];
    EXPECT_EQ(before_stall, static_cast<std::uint64_t>(std::floor(run.times[at_3 - 1] * kRate)) + 1);
    EXPECT_EQ(run.shown[at_3], before_stall + 1);
    // Two seconds after the stall, 140 frames later (2 s x 70.0863 = 140.2).
    EXPECT_EQ(run.computed, before_stall + 1 + 140);
}

TEST(FrameClock, ClockThatJumpsBackStartsAgain) {
    FrameClock clock;
    clock.start(100.0);
    std::uint64_t done = 0;
    for (double t = 100.0; t < 105.0; t += 0.001) {
        while (clock.due_by(t, done) > done) ++done;
    }
    EXPECT_EQ(done, 351u);  // 4.999 s x 70.0863 = 350.4, frame 1 at 0 s
    // The clock goes back by a minute: the next frame is due at once, and the
    // frames go on one per 1 / 70.0863 s from there, none skipped or repeated.
    EXPECT_EQ(clock.due_by(45.0, done), done + 1);
    ++done;
    EXPECT_EQ(clock.due_by(45.0 + 0.5 / kRate, done), done);
    EXPECT_EQ(clock.due_by(45.0 + 1.0 / kRate, done), done + 1);
    EXPECT_NEAR(clock.due_time(done + 1), 45.0 + 1.0 / kRate, 1e-9);
}

TEST(FrameClock, OtherRates) {
    // --rate 30: frame 31 at exactly 1 s.
    FrameClock clock(30.0);
    clock.start(0.0);
    EXPECT_DOUBLE_EQ(clock.due_time(31), 1.0);
    // Nothing computed by 0.999 s, 30 frames late: it starts again from frame 1.
    EXPECT_EQ(clock.due_by(0.999, 0), 1u);
    EXPECT_DOUBLE_EQ(clock.due_time(2), 0.999 + 1.0 / 30.0);
    FrameClock fresh(30.0);
    fresh.start(0.0);
    EXPECT_EQ(fresh.due_by(0.0, 0), 1u);
    EXPECT_EQ(fresh.due_by(0.999, 29), 30u);
    EXPECT_EQ(fresh.due_by(1.0, 30), 31u);
}

// A host as bbs-intro runs one, on a fake clock: each pass takes `compute`
// seconds; a frame to be shown takes `show` seconds more and, on a display
// whose presents wait for its refresh (`vsync_hz` > 0), then waits for the
// next refresh; the next pass runs when its frame is due.
struct Host {
    double compute;
    double show;
    double vsync_hz = 0;
};

struct Hosted {
    std::uint64_t computed = 0;
    std::uint64_t shown = 0;
    std::uint64_t most_behind = 0;  // frames due but not yet on screen, at worst
};

Hosted host(const Host& h, double seconds) {
    FrameClock clock;
    Hosted run;
    double t = 0;
    for (;;) {
        t += h.compute;
        ++run.computed;
        if (run.computed == 1) clock.start(t);
        if (clock.to_show(t, run.computed)) {
            t += h.show;
            if (h.vsync_hz > 0) t = std::ceil(t * h.vsync_hz - 1e-9) / h.vsync_hz;
            ++run.shown;
            clock.shown(t);
            // The newest frame due by the clock when this one reaches the screen.
            const auto due = run.computed + static_cast<std::uint64_t>(std::max(
                0.0, std::floor((t - clock.due_time(run.computed)) * kRate + 1e-6)));
            if (due > run.computed) run.most_behind = std::max(run.most_behind, due - run.computed);
        }
        t = std::max(t, clock.due_time(run.computed + 1));
        if (t >= seconds) return run;
    }
}

TEST(FrameClock, HostsKeepTimeAndShowWhatTheyCan) {
    // compute, show, vsync: frames computed and shown in 10 s, and how far
    // the frame on screen may lag behind the newest due one.
    struct Case {
        const char* what;
        Host host;
        std::uint64_t computed_min, computed_max, shown_min, shown_max, behind_max;
    };
    const Case cases[] = {
        // Fast machine, a window without refresh signal: every frame, on time.
        {"no vsync", {0.0002, 0.002}, 701, 701, 701, 701, 0},
        // Presents that wait for a 60 Hz refresh: 60 shown a second, the
        // frames still at 70 a second; a frame reaches the screen at the
        // refresh after it was computed, by then up to two frames behind.
        {"vsync 60 Hz", {0.0002, 0.002, 60}, 700, 701, 599, 601, 2},
        {"vsync 144 Hz", {0.0002, 0.002, 144}, 700, 701, 700, 701, 1},
        {"vsync 240 Hz", {0.0002, 0.002, 240}, 700, 701, 700, 701, 1},
        // Showing takes 20 ms (a large software-drawn window): every other
        // frame or so is shown, the frames keep their time.
        {"slow show", {0.0002, 0.020}, 700, 701, 350, 500, 2},
        // A machine that needs 20 ms a frame cannot keep 70 a second: it
        // shows every frame it computes, about 50 a second, and never falls
        // more than a few frames behind the clock: it starts again instead.
        {"slow machine", {0.020, 0.0002}, 490, 500, 490, 500, frame_clock::kMaxLateFrames + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Hosted run = host(c.host, 10.0);
        EXPECT_GE(run.computed, c.computed_min);
        EXPECT_LE(run.computed, c.computed_max);
        EXPECT_GE(run.shown, c.shown_min);
        EXPECT_LE(run.shown, c.shown_max);
        EXPECT_LE(run.most_behind, c.behind_max);
    }
}

}  // namespace
