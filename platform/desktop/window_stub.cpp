// Placeholder window device until the SDL2 window exists.
#include "platform/desktop/devices.h"

namespace window {

Opened open(bool, std::string& error) {
    error = "no window device in this build";
    return Opened::no_display;
}
void show(const std::uint8_t*, const std::uint32_t*) {}
bool key_waiting() { return true; }
void read_key() {}
void close() {}

}  // namespace window
