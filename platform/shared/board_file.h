// platform/shared/board_file.h - the board file: the board's content in TOML.
//
// A board file holds any of the fields of text/board_fields.h, each a
// string, flat at the top level (keys as in text/board.h). It is written in UTF-8
// (a byte-order mark may open it) and mapped to code page 437; a field left
// out keeps the program's own entry. read_text refuses, each with one line
// "FILE:LINE:COLUMN: FIELD: what is wrong and what fits":
//   a file larger than kMaxBytes, one that is not UTF-8 or not TOML (a
//   duplicated key, however quoted, or an unknown escape is not TOML), an
//   unknown key, a value that is not a string, an entry longer than its
//   field, a control character, or a character that code page 437 does not
//   have. read_file also refuses a file that is not a regular one (a FIFO,
//   a folder, a device) without waiting on it. What a line quotes (a key, a
//   character, the file's name) shows its control characters as TOML escapes
//   them (\n, \u001B), so that the line stays one line and plain
//   (plain_text.h).
// The reader's parts: UTF-8 (utf8.h), the pass that gives toml++ ASCII
// alone (toml_ascii.h), the reader (board_file.cpp) and the template
// (board_template.cpp).
// The hosts and bbs-intro-board share it; load() is what a host calls
// before intro_start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/types.h"
#include "text/board_fields.h"

namespace board_file {

inline constexpr std::size_t kMaxBytes = 8192;

struct Entry {
    bool given = false;  // false: the field keeps the program's own entry
    int length = 0;
    std::uint8_t codes[intro::kMaxLineChars] = {};  // code page 437, 1..255
};

struct Board {
    Entry fields[intro::kBoardFieldCount];
};

struct Problem {
    int field;          // index into kBoardFields, or -1 for the whole file
    std::string line;   // "FILE:LINE:COLUMN: ...", one line, no newline
};

// Checks `bytes`, read from the file called `name`. True when every field
// fits; otherwise false and `problems` lists each refusal in file order.
bool read_text(std::string_view bytes, const std::string& name, Board& board,
               std::vector<Problem>& problems);

// The refusal of a file called `name` of `size` bytes, more than kMaxBytes
// (a size of 0 or less: not known), for a reader that reads no further.
std::string too_large(const std::string& name, long long size);

// Reads the file at `path` and checks it as read_text does.
bool read_file(const std::string& path, Board& board, std::vector<Problem>& problems);

// Puts every given entry into the records that the pages draw.
void apply(const Board& board);

// read_file, then apply; on a refusal `error` holds its first line.
bool load(const std::string& path, std::string& error);

// The --board option of every program, `value` its value (nullptr: none),
// `given` whether a board was given before: loads the board, or false with
// the one line that says why (a second board, which would merge field by
// field with the first; no file named; the file's refusal, with where to
// look at it).
bool take_board_option(const char* value, bool& given, std::string& error);

// The program's own entry of field `index` (from text/board.h): plain ASCII.
std::string default_entry(int index);

// The entry that a field shows now (the loaded board's, or the program's
// own), in UTF-8, without the blanks that fill its field: what a host puts
// in a title or a help text.
std::string entry_utf8(intro::Field field);

// The entry that `board` gives field `index`, in UTF-8: its own when given,
// else the program's own.
std::string entry_utf8(const Board& board, int index);

// The entry in UTF-8.
std::string to_utf8(const std::uint8_t* codes, int length);

// A commented board file holding the program's own board: where to start
// (board_template.cpp).
std::string template_text();
// The same file with `entries` (UTF-8, one for each field in the order of
// kBoardFields) in place of the program's own. An entry is written as it
// is, quotes, backslashes and control characters escaped, so that read_text
// takes the file as TOML and checks each entry against its field.
std::string template_text(std::span<const std::string, intro::kBoardFieldCount> entries);

}  // namespace board_file
