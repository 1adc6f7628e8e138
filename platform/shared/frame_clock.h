// platform/shared/frame_clock.h - when each frame of the intro is due.
//
// A PC showed the intro in the 320 x 200 mode, whose display refreshes at
// 25.175 MHz / (800 x 449) = 70.086 Hz. Hosts with a display of their own
// (window, terminal, page) keep to that rate whatever their display's own
// refresh: frame n is due at start + (n - 1) / rate seconds, and at each of
// the display's refreshes the host shows the newest frame that is due. On a
// 60 Hz display some frames are computed and never shown; on 144 Hz some are
// shown twice; the lights lap in 120 / 70.086 = 1.71 s everywhere.
//
// The frame loop itself never waits; the host asks the clock whether the
// frame it just computed is to be shown, and runs the next pass when that
// frame is due:
//
//   after frame f:  if (clock.to_show(now, f)) { show(); clock.shown(now); }
//                   next pass at clock.due_time(f + 1) (at once if past)
//
// A frame already overtaken by the next one is not shown, unless none has
// been shown for a frame's time: a machine slower than the rate then shows
// every frame it computes, at its own pace, rather than none.
//
// A machine that falls behind by more than kMaxLateFrames (a stall, a
// suspended process) or a clock that goes back does not make the intro catch
// up in a burst: the clock starts again, with the next frame due at once.
//
// Times are seconds on any monotonic clock, as doubles.
#pragma once

#include <cstdint>
#include <limits>

namespace frame_clock {

// The refresh of the 320 x 200 mode: its dot clock (Hz) over the clocks of
// one frame (800 a line, 449 lines), frames per second.
inline constexpr std::uint64_t kDotClock = 25175000;
inline constexpr std::uint64_t kClocksPerFrame = 800 * 449;
inline constexpr double kModeRate = static_cast<double>(kDotClock) / static_cast<double>(kClocksPerFrame);

// How far behind the clock may fall before it starts again rather than
// catching up.
inline constexpr std::uint64_t kMaxLateFrames = 4;

class FrameClock {
public:
    explicit FrameClock(double rate = kModeRate) : rate_(rate) {}

    // Frame 1 is due at `now`.
    void start(double now);

    // The newest frame due at `now`, given that `done` frames have been
    // computed so far. After a stall of more than kMaxLateFrames, or when
    // `now` lies before frame `done` was due, the clock starts again so that
    // frame done + 1 is due at `now`.
    std::uint64_t due_by(double now, std::uint64_t done);

    // When frame `frame` (1, 2, ...) is due.
    double due_time(std::uint64_t frame) const;

    // Whether frame `done`, just computed, is to be shown at `now`: when no
    // later frame is due yet (due_by, with its restarts), or when the last
    // frame shown went out a frame's time ago or more.
    bool to_show(double now, std::uint64_t done);

    // A frame has been shown; `now` is when showing it ended (after the
    // display's refresh, where showing waits for one).
    void shown(double now) { last_shown_ = now; }

    double rate() const { return rate_; }

private:
    static constexpr double kNever = -std::numeric_limits<double>::infinity();

    double rate_;
    double base_time_ = 0;          // when frame base_frame_ is due
    std::uint64_t base_frame_ = 1;
    double last_shown_ = kNever;
};

}  // namespace frame_clock
