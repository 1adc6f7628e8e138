// The memory PC's hooks for the benchmarks: a keyboard that never has a key
// and nothing shown anywhere, so that intro_start and intro_frame run as they
// do in the intro and cost only their own work.
#include <cstdlib>

#include "platform/shared/memory_pc.h"

namespace memory_pc {

void show_frame_and_poll() {}
void on_read_key() {}
void on_exit(std::uint8_t code) { std::exit(code); }

}  // namespace memory_pc
