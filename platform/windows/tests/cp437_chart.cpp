// The Windows build's code page 437 (platform/shared/cp437.h), for the
// tests: "CODE U+XXXX" for each code from 1 to 255 on standard output.
#include <cstdio>

#include "platform/shared/cp437.h"

int main() {
    for (int code = 1; code < 256; ++code) {
        std::printf("%02X U+%04X\n", code, static_cast<unsigned>(cp437::to_unicode(static_cast<unsigned char>(code))));
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
