#include "platform/shared/cp437.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include <cstddef>

namespace cp437 {
namespace {

// Codes 1..31 and 127 as the PC's font draws them. iconv reads these codes as
// the C0 controls and DEL, which a board file cannot hold and a page shows as
// symbols, so they are kept here; every other code comes from iconv.
constexpr char16_t kSymbols[32] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr char16_t kHouse = 0x2302;  // code 127

struct Chart {
    char32_t unicode[256];
};

// All 256 codes through iconv in one conversion, then the symbols over the
// controls. "CP437" is the name that glibc and musl (the browser's C library)
// both know; Windows has the code page itself, as code page 437. Without the
// converter the codes from 128 on read as U+FFFD.
Chart make_chart() {
    Chart chart{};
    for (int code = 128; code < 256; ++code) chart.unicode[code] = 0xFFFD;
    for (int code = 32; code < 127; ++code) chart.unicode[code] = static_cast<char32_t>(code);
    char codes[256];
    for (int code = 0; code < 256; ++code) codes[code] = static_cast<char>(code);
#ifdef _WIN32
    // Every code of the page is below U+10000: one UTF-16 unit each.
    wchar_t out[256];
    if (MultiByteToWideChar(437, MB_ERR_INVALID_CHARS, codes, 256, out, 256) == 256) {
        for (int code = 32; code < 256; ++code) chart.unicode[code] = static_cast<char32_t>(out[code]);
    }
#else
    const iconv_t cd = iconv_open(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? "UTF-32LE" : "UTF-32BE", "CP437");
    if (cd != reinterpret_cast<iconv_t>(-1)) {
        char32_t out[256];
        char* in = codes;
        std::size_t in_left = sizeof codes;
        char* to = reinterpret_cast<char*>(out);
        std::size_t out_left = sizeof out;
        if (iconv(cd, &in, &in_left, &to, &out_left) == 0 && in_left == 0 && out_left == 0) {
            for (int code = 32; code < 256; ++code) chart.unicode[code] = out[code];
        }
        iconv_close(cd);
    }
#endif
    for (int code = 0; code < 32; ++code) chart.unicode[code] = kSymbols[code];
    chart.unicode[127] = kHouse;
    return chart;
}

const Chart& chart() {
    static const Chart built = make_chart();
    return built;
}

}  // namespace

char32_t to_unicode(std::uint8_t code) { return chart().unicode[code]; }

std::uint8_t from_unicode(char32_t c) {
    if (c >= 0x20 && c < 0x7F) return static_cast<std::uint8_t>(c);
    if (c < 0xA0 || c == 0xFFFD) return 0;  // controls, and nothing else lives here
    const Chart& known = chart();
    for (int code = 1; code < 256; ++code) {
        if (known.unicode[code] == c) return static_cast<std::uint8_t>(code);
    }
    return 0;
}

int put_utf8(char32_t c, char* out) {
    if (c < 0x80) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<char>(0xC0 | c >> 6);
        out[1] = static_cast<char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<char>(0xE0 | c >> 12);
        out[1] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out[2] = static_cast<char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | c >> 18);
    out[1] = static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out[2] = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out[3] = static_cast<char>(0x80 | (c & 0x3F));
    return 4;
}

}  // namespace cp437
