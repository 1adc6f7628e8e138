#include "platform/shared/memory_pc.h"

#include <cstring>

#include "platform/platform.h"
#include "platform/shared/colour_level.h"
#include "platform/shared/host_font.h"

namespace memory_pc {
namespace {

std::uint8_t g_display[intro::kPixels];
std::uint8_t g_levels[256 * 3];
std::uint32_t g_colours[256];
std::uint8_t g_mode = platform::kMode03h;
std::uint32_t g_keys;
std::uint64_t g_frames;
Log g_log;

}  // namespace

std::uint8_t* display() { return g_display; }
const std::uint8_t* levels() { return g_levels; }
const std::uint32_t* colours() { return g_colours; }
std::uint8_t video_mode() { return g_mode; }
std::uint64_t frames_presented() { return g_frames; }
void press_key() { ++g_keys; }
std::uint32_t keys_buffered() { return g_keys; }
const Log& log() { return g_log; }

void reset() {
    std::memset(g_display, 0, sizeof g_display);
    std::memset(g_levels, 0, sizeof g_levels);
    std::memset(g_colours, 0, sizeof g_colours);
    g_mode = platform::kMode03h;
    g_keys = 0;
    g_frames = 0;
    g_log = Log{};
}

}  // namespace memory_pc

namespace platform {

using namespace memory_pc;

void set_video_mode(std::uint8_t mode) {
    g_mode = mode;
    if (g_log.mode_count < kModeLogSize) g_log.modes[g_log.mode_count++] = mode;
    std::memset(g_display, 0, sizeof g_display);
}

void set_dac_entry(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    // The DAC keeps six bits of each level.
    red &= 63;
    green &= 63;
    blue &= 63;
    g_levels[3 * index] = red;
    g_levels[3 * index + 1] = green;
    g_levels[3 * index + 2] = blue;
    using hosted::scale_level;
    g_colours[index] = std::uint32_t{scale_level(red)} << 16 | std::uint32_t{scale_level(green)} << 8 |
                       scale_level(blue);
}

const std::uint8_t* get_rom_font() {
    ++g_log.font_queries;
    return host_font_8x8;
}

std::uint8_t* display_memory() { return g_display; }

// The frame loop polls the keyboard once per frame, right after presenting it.
bool key_waiting() {
    ++g_frames;
    show_frame_and_poll();
    return g_keys > 0;
}

void read_key() {
    if (g_keys == 0) return;
    --g_keys;
    ++g_log.keys_read;
    on_read_key();
}

void exit_to_dos(std::uint8_t code) { on_exit(code); }

}  // namespace platform
