#include "terminal/relief.h"

#include "driver/intro.h"

namespace terminal {
namespace {

// Rows 0 and 199 stay black, as the display's. The frame loop copies each
// frame's relief here from the start of any program that links this.
std::uint8_t g_screen[intro::kPixels];
[[maybe_unused]] const bool g_kept = (intro::keep_relief(g_screen), true);

}  // namespace

const std::uint8_t* relief_screen() { return g_screen; }

}  // namespace terminal
