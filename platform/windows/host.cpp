// The frame loop of bbs-intro.exe and bbs-intro.scr, and the hooks of their
// memory PC: the frame just presented goes to the device if the frame clock
// says it is to be shown; between frames the thread sleeps on a waitable
// timer and wakes for window messages, so that a key ends the intro at once.
#include "platform/windows/host.h"

#include <windows.h>
#include <mmsystem.h>

#include <cstdlib>

#include "driver/intro.h"
#include "platform/shared/frame_clock.h"
#include "platform/shared/memory_pc.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace win {
namespace {

const Device* g_device = nullptr;
frame_clock::FrameClock g_clock;
HANDLE g_timer = nullptr;
double g_tick = 0;  // seconds per performance-counter count

double seconds_now() {
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return static_cast<double>(count.QuadPart) * g_tick;
}

void start_clock() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    g_tick = 1.0 / static_cast<double>(frequency.QuadPart);
    g_timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION, TIMER_ALL_ACCESS);
    if (g_timer == nullptr) {
        // Before Windows 10 1803: an ordinary timer, the system's at 1 ms.
        timeBeginPeriod(1);
        g_timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }
}

// The frame just presented: shown if it is to be shown.
void show_if_due() {
    const std::uint64_t done = memory_pc::frames_presented();
    const double now = seconds_now();
    if (done == 1) g_clock.start(now);
    if (!g_clock.to_show(now, done)) return;
    g_device->show(memory_pc::display(), memory_pc::colours());
    g_clock.shown(seconds_now());
}

// Waits until `when`, or until a keystroke waits, taking window messages.
void wait_until(double when) {
    for (;;) {
        const double now = seconds_now();
        if (now >= when || g_device->key_waiting()) return;
        DWORD timeout = 20;  // without a timer: a look at the keyboard every 20 ms
        if (g_timer != nullptr) {
            LARGE_INTEGER due;
            due.QuadPart = -static_cast<LONGLONG>((when - now) * 1e7) - 1;  // relative, in 100 ns
            if (SetWaitableTimer(g_timer, &due, 0, nullptr, nullptr, FALSE)) timeout = INFINITE;
        }
        MsgWaitForMultipleObjectsEx(g_timer != nullptr ? 1 : 0, &g_timer, timeout, QS_ALLINPUT,
                                    MWMO_INPUTAVAILABLE);
    }
}

}  // namespace

void pump_messages() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) continue;  // the devices end the run themselves
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void play(const Device& device) {
    g_device = &device;
    start_clock();
    intro::intro_start();
    while (!intro::intro_frame()) {
        wait_until(g_clock.due_time(memory_pc::frames_presented() + 1));
    }
    intro::intro_finish();
}

}  // namespace win

namespace memory_pc {

void show_frame_and_poll() {
    win::show_if_due();
    const bool waiting = win::g_device->key_waiting();
    // The device holds its keystrokes until one is read; the buffer mirrors
    // whether one waits.
    if (waiting && keys_buffered() == 0) press_key();
}

void on_read_key() { win::g_device->read_key(); }

void on_exit(std::uint8_t code) {
    win::g_device->close();
    std::exit(code == 1 ? win::g_device->end_status : code);
}

}  // namespace memory_pc
