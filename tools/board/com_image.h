// tools/board/com_image.h - a BBSINTRO.COM with another board's entries.
//
// The template is a BBSINTRO.COM that carries the marked table of its board
// fields (platform/dos/board_table.h). fill_com finds the table, checks that
// it is of this tool's format and version and that its fields are this
// tool's, and writes each given entry into a copy of the image, laid out in
// its field; fields the board leaves out keep the template's entries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/shared/board_file.h"

namespace board_tool {

// Largest .COM image: one 64 KB segment less the 256 bytes before 100h.
inline constexpr std::size_t kMaxComBytes = 65280;

// The refusal of a template of `size` bytes, more than kMaxComBytes.
std::string too_large(const std::string& template_name, unsigned long long size);

// False with `error` (one line, naming `template_name`) when the template is
// not one of ours.
bool fill_com(const std::vector<std::uint8_t>& image, const std::string& template_name,
              const board_file::Board& board, std::vector<std::uint8_t>& out, std::string& error);

}  // namespace board_tool
