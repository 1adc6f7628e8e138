#include "platform/shared/utf8.h"

namespace utf8 {

int decode(std::string_view s, std::size_t i, char32_t& c) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b = byte(i);
    int n = 0;
    char32_t min = 0;
    if (b < 0x80) {
        c = b;
        return 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
        n = 2, c = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3, c = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4, c = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    for (int k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        c = c << 6 | (byte(i + k) & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return n;
}

bool valid(std::string_view s) {
    int line = 0, column = 0;
    unsigned bad = 0;
    return !find_bad(s, line, column, bad);
}

bool find_bad(std::string_view s, int& line, int& column, unsigned& bad) {
    line = 1, column = 1;
    for (std::size_t i = 0; i < s.size();) {
        char32_t c = 0;
        const int n = decode(s, i, c);
        if (n == 0) {
            bad = static_cast<unsigned char>(s[i]);
            return true;
        }
        i += static_cast<std::size_t>(n);
        if (c == '\n') {
            ++line, column = 1;
        } else {
            ++column;
        }
    }
    return false;
}

}  // namespace utf8
