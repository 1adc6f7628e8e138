// platform/shared/toml_ascii.h - a board file made ASCII for toml++.
//
// toml++ 3.3 asks whether a character outside ASCII is blank in a way that
// is undefined for most of them (its table ends in "unreachable"). So toml++
// is given ASCII only: in one-line basic strings such a character becomes
// its \u escape, in comments a '?', and anywhere else it is refused. Each
// line's columns map back to the file's own, so that a refusal points at the
// file as its author sees it. Used by the board file's reader only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace board_file {

struct Ascii {
    std::string text;
    std::vector<std::vector<int>> columns;  // per line: the file's column of each column
    int line = 0, column = 0;               // where a refused character stands
    std::size_t at = 0;                     // its byte
    bool refused = false;
    bool escaped = false;                   // refused after a backslash: no escape of TOML's
};

// `s` as toml++ is given it; `s` is UTF-8 (checked before).
Ascii to_ascii(std::string_view s);

// The file's own column of toml++'s (line, column), both 1-based.
int file_column(const Ascii& a, std::size_t line, std::size_t column);

}  // namespace board_file
