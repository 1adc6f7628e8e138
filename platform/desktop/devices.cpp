// The table of bbs-intro's devices, in the order they are tried, as the
// build has them.
#include "platform/desktop/devices.h"

#include <cstdarg>
#include <cstdio>

namespace desktop {

std::span<const Device* const> devices() {
    static const Device* const kDevices[] = {
#if INTRO_WINDOW
        &window::device,
#endif
        &terminal::device,
#if INTRO_SCREENSAVER
        &screensaver::device,
#endif
        &door::device,
    };
    return kDevices;
}

std::string printed(const char* format, ...) {
    std::va_list args, again;
    va_start(args, format);
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

}  // namespace desktop
