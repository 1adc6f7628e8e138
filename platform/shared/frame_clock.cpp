#include "platform/shared/frame_clock.h"

#include <cmath>

namespace frame_clock {

void FrameClock::start(double now) {
    base_time_ = now;
    base_frame_ = 1;
    last_shown_ = kNever;
}

double FrameClock::due_time(std::uint64_t frame) const {
    return base_time_ + (static_cast<double>(frame) - static_cast<double>(base_frame_)) / rate_;
}

std::uint64_t FrameClock::due_by(double now, std::uint64_t done) {
    // Frames since base_frame_ was due; the small tolerance lets a frame asked
    // for at exactly its due time count as due despite rounding.
    const double ahead = (now - base_time_) * rate_ + 1e-6;
    // A clock that went back more than a frame's time before the last frame.
    const bool went_back =
        done >= base_frame_ && ahead < static_cast<double>(done - base_frame_) - 1.0;
    if (!went_back) {
        const double newest = static_cast<double>(base_frame_) + std::floor(ahead);
        if (newest <= 0) return 0;
        if (newest <= static_cast<double>(done + kMaxLateFrames)) {
            return static_cast<std::uint64_t>(newest);
        }
    }
    base_time_ = now;
    base_frame_ = done + 1;
    return done + 1;
}

bool FrameClock::to_show(double now, std::uint64_t done) {
    return due_by(now, done) <= done || now - last_shown_ >= 1.0 / rate_;
}

}  // namespace frame_clock
