// platform/shared/plain_text.h - text from outside, made safe for one line.
//
// Every message that quotes something from outside (an argument, a path, a
// key of a board file, a line of a drop file) shows it through of(): its
// control characters (C0, DEL, C1), the line and paragraph separators and
// the invisible marks that reorder or hide text are written as TOML writes
// them in double quotes (\b \t \n \f \r, otherwise \u001B or \U000E0001),
// and a byte that is not UTF-8 as \xFF. The line then stays one line and
// shows what was given, whatever the terminal that prints it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plain_text {

// `text` made safe; cut after `limit` bytes of it (never inside a
// character), "..." then saying so.
std::string of(std::string_view text, std::size_t limit = std::string_view::npos);

// "U+001B": how a message names a character.
std::string code_point(char32_t c);

}  // namespace plain_text
