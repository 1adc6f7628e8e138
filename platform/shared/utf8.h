// platform/shared/utf8.h - reading UTF-8, strictly.
//
// A sequence is UTF-8 when it is the shortest form of a code point up to
// U+10FFFF that is not a surrogate (U+D800 to U+DFFF): overlong forms, lone
// continuation bytes, cut-off sequences and bytes F5h to FFh are not. Every
// reader of text from outside (board files, drop files, messages that quote
// an argument) decodes it here.
#pragma once

#include <cstddef>
#include <string_view>

namespace utf8 {

// Decodes the sequence that starts at s[i] (i < s.size()) into `c`; its
// length in bytes, or 0 when it is not UTF-8.
int decode(std::string_view s, std::size_t i, char32_t& c);

// Whether all of `s` is UTF-8.
bool valid(std::string_view s);

// Where the first byte that is not UTF-8 stands: its line and column
// (1-based, a column per character) and the byte itself; false when every
// byte is UTF-8.
bool find_bad(std::string_view s, int& line, int& column, unsigned& bad);

}  // namespace utf8
