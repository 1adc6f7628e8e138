#include "platform/dos/measure/measure.h"

#include "platform/dos/dos.h"
#include "platform/platform.h"

namespace measure {

char* put_decimal(char* out, std::uint32_t value, int digits) {
    char reversed[10];
    int n = 0;
    do {
        reversed[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n < digits) reversed[n++] = '0';
    while (n > 0) *out++ = reversed[--n];
    return out;
}

char* put_text(char* out, const char* text) {
    while (*text != 0) *out++ = *text++;
    return out;
}

void finish(const char* line, char* end, std::uint8_t code) {
    platform::set_video_mode(platform::kMode03h);
    dos::write(1, line, static_cast<std::uint16_t>(end - line));
    platform::exit_to_dos(code);
}

}  // namespace measure
