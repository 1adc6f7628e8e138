// bbs-intro's frame loop on its device, and the hooks of its memory PC: each
// frame goes to the chosen device when the keyboard is polled, if the frame
// clock says it is to be shown, and that device's keyboard fills the buffer.
// Between passes the host waits for the next frame's due time, looking at
// the keyboard meanwhile so that a key ends a slowly paced intro at once.
#include "platform/desktop/host.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "driver/intro.h"
#include "platform/desktop/devices.h"
#include "platform/shared/memory_pc.h"

namespace desktop {
namespace {

// The longest sleep between two looks at the keyboard.
constexpr double kKeyLook = 0.02;

const Device* g_device = nullptr;  // the one chosen, opened
Pacing g_pacing;
frame_clock::FrameClock g_clock;

double seconds_now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The frame just presented: shown if it is to be shown.
void show_if_due() {
    const std::uint64_t done = memory_pc::frames_presented();
    const double now = seconds_now();
    if (done == 1) g_clock.start(now);
    if (g_pacing.by_display) {
        g_clock.due_by(now, done);  // only to start again after a stall
    } else if (!g_clock.to_show(now, done)) {
        return;
    }
    g_device->show(memory_pc::display(), memory_pc::colours());
    g_clock.shown(seconds_now());
}

// Waits until `when`, or until a keystroke waits.
void wait_until(double when) {
    for (;;) {
        const double now = seconds_now();
        if (now >= when || g_device->key_waiting()) return;
        std::this_thread::sleep_for(std::chrono::duration<double>(std::min(when - now, kKeyLook)));
    }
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
    const double rate = std::strtod(text, nullptr);  // the C locale's '.': no setlocale() here
    if (!(rate >= kMinRate && rate <= kMaxRate)) return false;
    pacing = Pacing{false, rate};
    return true;
}

void play(const Device& device, const Pacing& pacing) {
    g_device = &device;
    g_pacing = pacing;
    g_clock = frame_clock::FrameClock(pacing.rate);
    intro::intro_start();
    while (!intro::intro_frame()) {
        wait_until(g_clock.due_time(memory_pc::frames_presented() + 1));
    }
    intro::intro_finish();
}

}  // namespace desktop

namespace memory_pc {

using desktop::g_device;

void show_frame_and_poll() {
    desktop::show_if_due();
    const bool waiting = g_device->key_waiting();
    // The device holds its keystrokes until one is read; the buffer mirrors
    // whether one waits.
    if (waiting && keys_buffered() == 0) press_key();
}

void on_read_key() { g_device->read_key(); }

void on_exit(std::uint8_t code) {
    g_device->close();
    std::exit(code == 1 ? g_device->end_status : code);
}

}  // namespace memory_pc
