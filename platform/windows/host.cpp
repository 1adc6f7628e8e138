// The frame loop of bbs-intro.exe and bbs-intro.scr: the shared paced loop
// (platform/shared/paced_loop.h) over a Win32 device, timed by
// QueryPerformanceCounter; between frames the thread sleeps on a waitable
// timer and wakes for window messages, so that a key ends the intro at once.
#include "platform/windows/host.h"

#include <windows.h>
#include <mmsystem.h>

#include "platform/shared/frame_clock.h"
#include "platform/shared/paced_loop.h"

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace win {
namespace {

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

// Sleeps until the timer runs out or a window message comes.
void sleep(double seconds) {
    DWORD timeout = 20;  // without a timer: a look at the keyboard every 20 ms
    if (g_timer != nullptr) {
        LARGE_INTEGER due;
        due.QuadPart = -static_cast<LONGLONG>(seconds * 1e7) - 1;  // relative, in 100 ns
        if (SetWaitableTimer(g_timer, &due, 0, nullptr, nullptr, FALSE)) timeout = INFINITE;
    }
    MsgWaitForMultipleObjectsEx(g_timer != nullptr ? 1 : 0, &g_timer, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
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

void play(const paced_loop::Device& device) {
    start_clock();
    static constexpr paced_loop::Clock kClock{seconds_now, sleep};
    paced_loop::play(device, kClock, paced_loop::Pacing{});
}

}  // namespace win
