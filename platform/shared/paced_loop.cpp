#include "platform/shared/paced_loop.h"

#include <cstdlib>

#include "driver/intro.h"
#include "platform/shared/frame_clock.h"
#include "platform/shared/memory_pc.h"

namespace paced_loop {
namespace {

const Device* g_device = nullptr;
const Clock* g_time = nullptr;
bool g_by_display = false;
frame_clock::FrameClock g_clock;

// The frame just presented: shown if it is to be shown.
void show_if_due() {
    const std::uint64_t done = memory_pc::frames_presented();
    const double now = g_time->now();
    if (done == 1) g_clock.start(now);
    if (g_by_display) {
        g_clock.due_by(now, done);  // only to start again after a stall
    } else if (!g_clock.to_show(now, done)) {
        return;
    }
    g_device->show(memory_pc::display(), memory_pc::colours());
    g_clock.shown(g_time->now());
}

// Waits until `when`, or until a keystroke waits.
void wait_until(double when) {
    for (;;) {
        const double now = g_time->now();
        if (now >= when || g_device->key_waiting()) return;
        g_time->sleep(when - now);
    }
}

}  // namespace

void play(const Device& device, const Clock& clock, const Pacing& pacing) {
    g_device = &device;
    g_time = &clock;
    g_by_display = pacing.by_display;
    g_clock = frame_clock::FrameClock(pacing.rate);
    intro::intro_start();
    while (!intro::intro_frame()) {
        wait_until(g_clock.due_time(memory_pc::frames_presented() + 1));
    }
    intro::intro_finish();
}

}  // namespace paced_loop

namespace memory_pc {

using paced_loop::g_device;

void show_frame_and_poll() {
    paced_loop::show_if_due();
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
