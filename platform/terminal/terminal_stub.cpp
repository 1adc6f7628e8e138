// Placeholder terminal device until the terminal presenter exists.
#include "platform/desktop/devices.h"

namespace terminal {

bool open(std::string& error) {
    error = "no terminal device in this build";
    return false;
}
void show(const std::uint8_t*, const std::uint32_t*) {}
bool key_waiting() { return true; }
void read_key() {}
void close() {}

}  // namespace terminal
