#include "platform/desktop/terminal/modes.h"

namespace terminal {
namespace {

constexpr const Mode* kModes[] = {&kBlocksMode, &kSixelMode, &kKittyMode, &kTextMode};

}  // namespace

const Mode& mode_for(Graphics graphics) {
    for (const Mode* mode : kModes) {
        if (mode->graphics == graphics) return *mode;
    }
    return kBlocksMode;
}

}  // namespace terminal
