// text/board.h - the board's content: edit this file to advertise your board.
//
// Every field has a fixed width, given beside it; a shorter entry is filled
// with blanks (the name is centred), a longer one fails the build with a
// message that names the field and what fits. Use plain ASCII (letters,
// digits, punctuation, blanks); names, handles and groups read best in upper
// case. The fixed labels around these fields live in text/pages.cpp.
#pragma once

namespace board {

// Page 1: the board, its operators and its nodes.
inline constexpr char name[] = "VOXELMOON";                   // 9

inline constexpr char sysop_1_handle[] = "QUASAR";            // 9
inline constexpr char sysop_1_group[] = "NEBULA";             // 13
inline constexpr char sysop_2_handle[] = "LUMEN";             // 9
inline constexpr char sysop_2_group[] = "PHOSPHOR";           // 12

inline constexpr char cosysop_1_handle[] = "ZIRCON";          // 9
inline constexpr char cosysop_1_group[] = "KILOWATT";         // 13
inline constexpr char cosysop_2_handle[] = "BYTEFOX";         // 9
inline constexpr char cosysop_2_group[] = "VOID";             // 4
inline constexpr char cosysop_3_handle[] = "NIGHTJAR";        // 9
inline constexpr char cosysop_3_group[] = "HALCYON";          // 7

// Dial-in numbers (555-01xx numbers are reserved for fiction).
inline constexpr char node_1_number[] = "1-555-0101 (24H)";   // 16
inline constexpr char node_2_number[] = "1-555-0102 (24H)";   // 16
inline constexpr char node_3_entry[] = "1-555-0103 PM";       // 13

// Page 2: the groups the board serves. Lists are written as they should
// appear, blanks and separators included.
inline constexpr char world_hq_1[] = "NEBULA CRYPTIC VOID PHOSPHOR ORBITAL";   // 36
inline constexpr char world_hq_2[] = "KILOWATT   AURORA   FLUX   TANGERINE";   // 36
inline constexpr char world_hq_3[] = "HALCYON";                                // 7, then "& some others"
inline constexpr char europe_hq[] = "IRONGLASS MOTHWING";                      // 18
inline constexpr char french_hq_1[] = "LUCIOLE MISTRAL ABSINTHE CORBEAU NOIR"; // 37
inline constexpr char french_hq_2[] = "BRUME SAPHIR ORAGE VERGLAS CIGUE";      // 32
inline constexpr char french_hq_3[] = "PAPILLON/ECLAIR FANTOME GIVRE LYNX";    // 34
inline constexpr char french_hq_4[] = "RAFALE COMETE TOURNESOL BRASIER ILE";   // 35
inline constexpr char distribution[] = "NEBULA,FLUX,HALCYON,VOID,SAPHIR";      // 31, then "..."

}  // namespace board
