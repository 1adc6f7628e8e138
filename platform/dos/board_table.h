// platform/dos/board_table.h - the marked table of the board's fields in BBSINTRO.COM.
//
// The program keeps its board's entries inside its page records, in the file's
// data. This table, also in the file, says where: bbs-intro-board finds it by
// its marker, checks the format and the program's version against its own,
// and writes a board's entries in place. Little-endian, no padding:
//
//   marker    8 bytes  "BBSBOARD"
//   format    2 bytes  kBoardTableFormat
//   count     2 bytes  the number of fields (23)
//   version  16 bytes  the program's version, zero-filled ("1.0.0")
//   fields   count x { address 4 bytes (where the field's first code is once
//                      loaded at offset 100h), width 1 byte, centred 1 byte,
//                      2 zero bytes }
#pragma once

#include <cstdint>

namespace dos_board {

inline constexpr char kMarker[8] = {'B', 'B', 'S', 'B', 'O', 'A', 'R', 'D'};
inline constexpr std::uint16_t kBoardTableFormat = 1;
inline constexpr std::uint32_t kLoadOffset = 0x100;  // a .COM image's first byte
inline constexpr int kHeaderBytes = 28;
inline constexpr int kFieldBytes = 8;

}  // namespace dos_board
