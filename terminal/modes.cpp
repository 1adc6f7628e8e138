#include "terminal/modes.h"

#include <iterator>

namespace terminal {
namespace {

// In the order detection prefers them: pixels, then the terminal's cells.
constexpr const Mode* kModes[] = {&kKittyMode, &kSixelMode, &kBlocksMode, &kTextMode};

}  // namespace

const Mode& mode_for(Graphics graphics) {
    for (const Mode* mode : kModes) {
        if (mode->graphics == graphics) return *mode;
    }
    return kBlocksMode;
}

const Mode* mode_named(std::string_view name) {
    for (const Mode* mode : kModes) {
        if (name == mode->name) return mode;
    }
    return nullptr;
}

std::string mode_names(const char* between, const char* last) {
    std::string out;
    for (const Mode* mode : kModes) {
        if (!out.empty()) out += mode == kModes[std::size(kModes) - 1] ? last : between;
        out += mode->name;
    }
    return out;
}

}  // namespace terminal
