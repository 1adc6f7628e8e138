// text/board.h - the board that the intro advertises: the one file to edit.
//
// Put your board's name, its operators' handles and groups, its dial-in
// numbers and the groups it serves between the double quotes below, then
// build. Use plain ASCII (letters, digits, punctuation, blanks); names,
// handles and groups read best in upper case. Each entry has a field of a
// fixed width on its page (the `width` column of the table in
// text/board_fields.h); a shorter entry is filled with blanks (the name is
// centred), and a longer one, or a character that is not plain ASCII, stops
// the build with a message that names the field and what fits. The fixed labels around the fields live in text/pages.cpp.
//
// Without a compiler: bbs-intro-board new writes these entries, each with its
// width, as a board file to edit, which bbs-intro --board and
// bbs-intro-board com take.
#pragma once

namespace board {

// Page 1: the board, its operators and its nodes.
inline constexpr char name[] = "VOXELMOON";

inline constexpr char sysop_1_handle[] = "QUASAR";
inline constexpr char sysop_1_group[] = "NEBULA";
inline constexpr char sysop_2_handle[] = "LUMEN";
inline constexpr char sysop_2_group[] = "PHOSPHOR";

inline constexpr char cosysop_1_handle[] = "ZIRCON";
inline constexpr char cosysop_1_group[] = "KILOWATT";
inline constexpr char cosysop_2_handle[] = "BYTEFOX";
inline constexpr char cosysop_2_group[] = "VOID";
inline constexpr char cosysop_3_handle[] = "NIGHTJAR";
inline constexpr char cosysop_3_group[] = "HALCYON";

// Dial-in numbers (555-01xx numbers are reserved for fiction).
inline constexpr char node_1_number[] = "1-555-0101 (24H)";
inline constexpr char node_2_number[] = "1-555-0102 (24H)";
inline constexpr char node_3_entry[] = "1-555-0103 PM";

// Page 2: the groups the board serves. Lists are written as they should
// appear, blanks and separators included.
inline constexpr char world_hq_1[] = "NEBULA CRYPTIC VOID PHOSPHOR ORBITAL";
inline constexpr char world_hq_2[] = "KILOWATT   AURORA   FLUX   TANGERINE";
inline constexpr char world_hq_3[] = "HALCYON";  // then "& some others"
inline constexpr char europe_hq[] = "IRONGLASS MOTHWING";
inline constexpr char french_hq_1[] = "LUCIOLE MISTRAL ABSINTHE CORBEAU NOIR";
inline constexpr char french_hq_2[] = "BRUME SAPHIR ORAGE VERGLAS CIGUE";
inline constexpr char french_hq_3[] = "PAPILLON/ECLAIR FANTOME GIVRE LYNX";
inline constexpr char french_hq_4[] = "RAFALE COMETE TOURNESOL BRASIER ILE";
inline constexpr char distribution[] = "NEBULA,FLUX,HALCYON,VOID,SAPHIR";  // then "..."

}  // namespace board
