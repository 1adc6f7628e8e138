/*
 * Walks one table of modes, earliest entry first, to choose a drawing, to look up a name and to
 * list the names. An asked mode is compared by address, so it has to be the table's own object,
 * not a copy.
 */
#include "terminal/modes.h"

#include <iterator>

#include "terminal/description.h"

namespace terminal {
namespace {

// In the order they are preferred: pixels, then the terminal's cells.
constexpr const Mode* kModes[] = {&kKittyMode, &kSixelMode, &kBlocksMode, &kTextMode};

}  // namespace

Drawing choose_drawing(const Description& terminal, const Mode* asked) {
    for (const Mode* mode : kModes) {
        if (asked != nullptr ? mode == asked : mode->draws_for(terminal)) return Drawing{mode, mode->area_for(terminal)};
    }
    // Reached when no entry matches, as for an `asked` that is not in the table.
    return Drawing{&kTextMode, kTextMode.area_for(terminal)};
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
