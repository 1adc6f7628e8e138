// platform/desktop/pacing.h - the window's and the screensaver's frame pacing.
//
// Both show the intro on the shared frame clock (platform/shared/
// frame_clock.h): frame n is due (n - 1) / 70.086 s after the first. The
// host calls frame_computed() once per frame; it says whether that frame is
// the newest due one (show it, then wait until next_due()) or already
// overtaken by the clock (go on to the next frame at once).
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/shared/frame_clock.h"

namespace desktop {

// Seconds on the monotonic clock.
inline double now_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class Pacing {
public:
    bool frame_computed() {
        const double now = now_seconds();
        if (done_++ == 0) clock_.start(now);
        return clock_.due_by(now, done_) <= done_;
    }
    double next_due() const { return clock_.due_time(done_ + 1); }

private:
    frame_clock::FrameClock clock_;
    std::uint64_t done_ = 0;
};

}  // namespace desktop
