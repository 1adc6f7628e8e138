// The platform functions of bbs-intro: display memory and colour table in
// memory, each frame handed to the chosen device when the keyboard is polled.
#include "platform/desktop/host.h"

#include <cstdlib>
#include <cstring>

#include "platform/desktop/devices.h"
#include "platform/hosted/colour_level.h"
#include "platform/hosted/host_font.h"
#include "platform/platform.h"

namespace desktop {
namespace {

std::uint8_t g_display[64000];
std::uint32_t g_colours[256];  // 0xRRGGBB, scaled once when an entry is set
Device g_device = Device::window;

}  // namespace

void use_device(Device device) { g_device = device; }

}  // namespace desktop

namespace platform {

using namespace desktop;

void set_video_mode(std::uint8_t) {
    // Either mode starts from a cleared display; text mode shows nothing of
    // the intro's, so the devices are simply closed at exit.
    std::memset(g_display, 0, sizeof g_display);
}

void set_dac_entry(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    using hosted::scale_level;
    g_colours[index] = std::uint32_t{scale_level(red & 63)} << 16 |
                       std::uint32_t{scale_level(green & 63)} << 8 | scale_level(blue & 63);
}

const std::uint8_t* get_rom_font() { return host_font_8x8; }

std::uint8_t* display_memory() { return g_display; }

bool key_waiting() {
    if (g_device == Device::window) {
        window::show(g_display, g_colours);
        return window::key_waiting();
    }
    terminal::show(g_display, g_colours);
    return terminal::key_waiting();
}

void read_key() {
    if (g_device == Device::window) {
        window::read_key();
    } else {
        terminal::read_key();
    }
}

void exit_to_dos(std::uint8_t code) {
    if (g_device == Device::window) {
        window::close();
    } else {
        terminal::close();
    }
    std::exit(code);
}

}  // namespace platform
