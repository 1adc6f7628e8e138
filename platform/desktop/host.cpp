// The hooks of bbs-intro's memory PC: each frame goes to the chosen device
// when the keyboard is polled, and that device's keyboard fills the buffer.
#include "platform/desktop/host.h"

#include <cstdlib>

#include "platform/desktop/devices.h"
#include "platform/shared/memory_pc.h"

namespace desktop {
namespace {

Device g_device = Device::window;

}  // namespace

void use_device(Device device) { g_device = device; }

}  // namespace desktop

namespace memory_pc {

using desktop::Device;
using desktop::g_device;

void on_poll() {
    bool waiting;
    if (g_device == Device::screensaver) {
        screensaver::show(display(), colours());  // keys are the daemon's
        return;
    }
    if (g_device == Device::window) {
        window::show(display(), colours());
        waiting = window::key_waiting();
    } else {
        terminal::show(display(), colours());
        waiting = terminal::key_waiting();
    }
    // The device holds its keystrokes until one is read; the buffer mirrors
    // whether one waits.
    if (waiting && keys_buffered() == 0) press_key();
}

void on_read_key() {
    if (g_device == Device::screensaver) return;
    if (g_device == Device::window) {
        window::read_key();
    } else {
        terminal::read_key();
    }
}

void on_exit(std::uint8_t code) {
    if (g_device == Device::screensaver) {
        screensaver::close();
    } else if (g_device == Device::window) {
        window::close();
    } else {
        terminal::close();
    }
    std::exit(code);
}

}  // namespace memory_pc
