// platform/dos/measure/measure.h - small helpers of the measuring programs
// BBSBENCH.COM and BBSCHECK.COM: decimal text and DOS output.
#pragma once

#include <cstdint>

namespace measure {

// Appends `value` in decimal at `out`, at least `digits` digits; returns the
// end of what it wrote.
char* put_decimal(char* out, std::uint32_t value, int digits = 1);
char* put_text(char* out, const char* text);

// Back to text mode, `line` on standard output, end with `code`.
[[noreturn]] void finish(const char* line, char* end, std::uint8_t code);

}  // namespace measure
