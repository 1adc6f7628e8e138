// The platform functions for the benchmarks: display memory and colour table
// in memory, a keyboard that never has a key, and nothing shown anywhere, so
// that intro_start and intro_frame run as they do in the intro and cost only
// their own work.
#include <cstdlib>
#include <cstring>

#include "platform/hosted/host_font.h"
#include "platform/platform.h"

namespace platform {
namespace {

std::uint8_t g_display[64000];
std::uint8_t g_colours[256 * 3];

}  // namespace

void set_video_mode(std::uint8_t) { std::memset(g_display, 0, sizeof g_display); }

void set_dac_entry(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    g_colours[3 * index] = red;
    g_colours[3 * index + 1] = green;
    g_colours[3 * index + 2] = blue;
}

const std::uint8_t* get_rom_font() { return host_font_8x8; }
std::uint8_t* display_memory() { return g_display; }
bool key_waiting() { return false; }
void read_key() {}
void exit_to_dos(std::uint8_t code) { std::exit(code); }

}  // namespace platform
