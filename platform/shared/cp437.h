// platform/shared/cp437.h - code page 437, the PC's character set, and Unicode.
//
// Code 0 ends a text record and has no character. Codes 1 to 31 and 127 are
// the PC's symbols (smileys, card suits, arrows, the house), 32 to 126 are
// ASCII, 128 to 255 the accented letters, box drawing, Greek and maths.
//
// The C library's iconv (on Windows, the system's code page 437) gives the
// code page; only the symbols of codes 1 to 31 and 127, which iconv reads as
// control codes, are kept by hand. Where the C library has no converter for
// it, codes 128 to 255 read as U+FFFD and no character maps to them.
#pragma once

#include <cstdint>

namespace cp437 {

// The Unicode code point that code `code` shows; 0 for code 0.
char32_t to_unicode(std::uint8_t code);

// The code that shows `c`, or 0 when code page 437 has no such character.
// Control characters (U+0000 to U+001F, U+007F to U+009F) have none.
std::uint8_t from_unicode(char32_t c);

// Appends the UTF-8 form of code point `c` to `out` (at least 4 bytes free);
// returns the number of bytes written.
int put_utf8(char32_t c, char* out);

}  // namespace cp437
