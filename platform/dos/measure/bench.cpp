// BBSBENCH.COM: the intro's real frame loop, timed by the BIOS clock.
//
// The same start-up and frame loop as BBSINTRO.COM; the frames are counted
// from one tick of the BIOS clock (0040:006Ch, 1193182 / 65536 = 18.2065 Hz)
// until at least five seconds (91 ticks) have passed, then text mode and one
// line on standard output:
//
//   BBSBENCH: 412 frames in 91 ticks, 82.43 frames/s
//
// A key ends it early. It ends with return code 0.
#include <cstdint>

#include "driver/intro.h"
#include "platform/dos/dos.h"
#include "platform/dos/measure/measure.h"
#include "platform/platform.h"

namespace {

constexpr std::uint32_t kTicks = 91;
constexpr std::uint32_t kHertzTimes10000 = 182065;  // the BIOS clock's rate

}  // namespace

extern "C" [[noreturn]] void dos_main() {
    intro::intro_start();
    const std::uint32_t before = dos::bios_ticks();
    while (dos::bios_ticks() == before) {
    }
    const std::uint32_t start = dos::bios_ticks();
    std::uint32_t frames = 0;
    std::uint32_t ticks = 0;
    bool key = false;
    while (ticks < kTicks && !key) {
        key = intro::intro_frame();
        ++frames;
        ticks = dos::bios_ticks() - start;
    }
    if (key) platform::read_key();
    // Frames per second to two decimals, rounded: frames * 18.2065 / ticks
    // (exact in 32 bits up to 23000 frames).
    const std::uint32_t per_100s = (frames * kHertzTimes10000 + ticks * 50) / (ticks * 100);
    char line[80];
    char* p = measure::put_text(line, "BBSBENCH: ");
    p = measure::put_decimal(p, frames);
    p = measure::put_text(p, " frames in ");
    p = measure::put_decimal(p, ticks);
    p = measure::put_text(p, " ticks, ");
    p = measure::put_decimal(p, per_100s / 100);
    p = measure::put_text(p, ".");
    p = measure::put_decimal(p, per_100s % 100, 2);
    p = measure::put_text(p, " frames/s\r\n");
    measure::finish(line, p, 0);
}
