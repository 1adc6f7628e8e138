#include "platform/headless/headless.h"

#include <algorithm>
#include <csetjmp>

#include "driver/intro.h"
#include "platform/shared/memory_pc.h"

namespace headless {
namespace {

// The state of the run in progress. run() keeps it here, not on its own
// stack, since exit_to_dos leaves the intro with a longjmp.
const Script* g_script;
std::vector<std::uint32_t> g_keys;  // the script's keystrokes, in order of arrival
Result g_result;
std::size_t g_next_key;
std::jmp_buf g_exit;

void admit_keys() {
    while (g_next_key < g_keys.size() && g_keys[g_next_key] <= memory_pc::frames_presented()) {
        memory_pc::press_key();
        ++g_next_key;
    }
}

}  // namespace

Result run(const Script& script) {
    g_script = &script;
    g_result = Result{};
    g_next_key = 0;
    memory_pc::reset();
    g_keys = script.keys_after_frame;
    std::sort(g_keys.begin(), g_keys.end());
    admit_keys();
    if (setjmp(g_exit) == 0) intro::run_intro();
    g_result.frames = static_cast<std::uint32_t>(memory_pc::frames_presented());
    const memory_pc::Log& log = memory_pc::log();
    g_result.modes.assign(log.modes, log.modes + log.mode_count);
    g_result.font_queries = log.font_queries;
    g_result.keys_read = log.keys_read;
    g_result.keys_left = memory_pc::keys_buffered() + static_cast<std::uint32_t>(
        g_keys.size() - g_next_key);
    g_script = nullptr;
    return g_result;
}

void press_key() { memory_pc::press_key(); }

const std::uint8_t* display() { return memory_pc::display(); }
const std::uint8_t* colour_table() { return memory_pc::levels(); }

}  // namespace headless

namespace memory_pc {

using namespace headless;

// Nothing to show: the script sees each frame as it is presented.
void show_frame_and_poll() {
    const auto frame = static_cast<std::uint32_t>(frames_presented());
    if (g_script->on_frame != nullptr) g_script->on_frame(frame, display(), g_script->user);
    admit_keys();
}

void on_read_key() {}

void on_exit(std::uint8_t code) {
    g_result.exit_code = code;
    std::longjmp(g_exit, 1);
}

}  // namespace memory_pc
