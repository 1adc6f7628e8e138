#include "platform/headless/headless.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "driver/intro.h"
#include "platform/hosted/host_font.h"
#include "platform/platform.h"

namespace headless {
namespace {

std::uint8_t g_display[64000];
std::uint8_t g_colours[256 * 3];

// The state of the run in progress. run() keeps it here, not on its own
// stack, since exit_to_dos leaves the intro with a longjmp.
const Script* g_script;
std::vector<std::uint32_t> g_keys;  // the script's keystrokes, in order of arrival
Result g_result;
std::uint32_t g_keys_buffered;
std::size_t g_next_key;
std::jmp_buf g_exit;

void admit_keys() {
    while (g_next_key < g_keys.size() && g_keys[g_next_key] <= g_result.frames) {
        ++g_keys_buffered;
        ++g_next_key;
    }
}

}  // namespace

Result run(const Script& script) {
    g_script = &script;
    g_result = Result{};
    g_keys_buffered = 0;
    g_next_key = 0;
    std::memset(g_display, 0, sizeof g_display);
    std::memset(g_colours, 0, sizeof g_colours);
    g_keys = script.keys_after_frame;
    std::sort(g_keys.begin(), g_keys.end());
    admit_keys();
    if (setjmp(g_exit) == 0) intro::run_intro();
    g_result.keys_left = g_keys_buffered + static_cast<std::uint32_t>(
        g_keys.size() - g_next_key);
    g_script = nullptr;
    return g_result;
}

void press_key() { ++g_keys_buffered; }

const std::uint8_t* display() { return g_display; }
const std::uint8_t* colour_table() { return g_colours; }

}  // namespace headless

namespace platform {

using namespace headless;

void set_video_mode(std::uint8_t mode) {
    g_result.modes.push_back(mode);
    std::memset(g_display, 0, sizeof g_display);
}

void set_dac_entry(std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    g_colours[3 * index] = red & 63;
    g_colours[3 * index + 1] = green & 63;
    g_colours[3 * index + 2] = blue & 63;
}

const std::uint8_t* get_rom_font() {
    ++g_result.font_queries;
    return host_font_8x8;
}

std::uint8_t* display_memory() { return g_display; }

bool key_waiting() {
    ++g_result.frames;
    if (g_script->on_frame != nullptr) g_script->on_frame(g_result.frames, g_display, g_script->user);
    admit_keys();
    return g_keys_buffered > 0;
}

void read_key() {
    if (g_keys_buffered > 0) {
        --g_keys_buffered;
        ++g_result.keys_read;
    }
}

void exit_to_dos(std::uint8_t code) {
    g_result.exit_code = code;
    std::longjmp(g_exit, 1);
}

}  // namespace platform
