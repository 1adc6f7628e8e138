// platform/desktop/host.h - which device bbs-intro's platform functions use.
#pragma once

namespace desktop {

enum class Device { window, terminal, screensaver };

// Chooses the device (already opened) that the platform functions drive.
void use_device(Device device);

}  // namespace desktop
