// bbs-intro's frame loop on its device: the shared paced loop
// (platform/shared/paced_loop.h) over the chosen device, timed by the
// steady clock, sleeping at most 20 ms between looks at the keyboard so that
// a key ends a slowly paced intro at once.
#include "platform/desktop/host.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace desktop {
namespace {

// The longest sleep between two looks at the keyboard.
constexpr double kKeyLook = 0.02;

double seconds_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void sleep(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(std::min(seconds, kKeyLook)));
}

}  // namespace

bool parse_rate(const char* text, Pacing& pacing) {
    if (std::strcmp(text, "display") == 0) {
        pacing = Pacing{true, frame_clock::kModeRate};
        return true;
    }
    // A plain decimal number: digits, then '.' and digits or nothing. No
    // sign, exponent, hex, blanks, inf or nan, all of which strtod takes.
    const auto skip_digits = [](const char* c) {
        while (*c >= '0' && *c <= '9') ++c;
        return c;
    };
    const char* end = skip_digits(text);
    if (end == text) return false;
    if (*end == '.') {
        const char* fraction = end + 1;
        end = skip_digits(fraction);
        if (end == fraction) return false;
    }
    if (*end != 0) return false;
    // The range by the digits as written, not by strtod's nearest double,
    // which takes 1000.000...01 for 1000 and 0.999...9 for 1: the whole
    // part (past the range once it has too many digits) and whether the
    // fraction is more than zero.
    static_assert(kMinRate == static_cast<long>(kMinRate) && kMaxRate == static_cast<long>(kMaxRate));
    long whole = 0;
    const char* c = text;
    for (; *c >= '0' && *c <= '9'; ++c) whole = std::min(whole * 10 + (*c - '0'), 10 * static_cast<long>(kMaxRate));
    bool fraction = false;
    if (*c == '.') {
        for (++c; *c != 0; ++c) fraction = fraction || *c != '0';
    }
    if (whole < static_cast<long>(kMinRate) || whole > static_cast<long>(kMaxRate) ||
        (whole == static_cast<long>(kMaxRate) && fraction)) {
        return false;
    }
    const double rate = std::strtod(text, nullptr);  // the C locale's '.': no setlocale() here
    pacing = Pacing{false, rate};
    return true;
}

void play(const paced_loop::Device& device, const Pacing& pacing) {
    static constexpr paced_loop::Clock kClock{seconds_now, sleep};
    paced_loop::play(device, kClock, pacing);
}

}  // namespace desktop
