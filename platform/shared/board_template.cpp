// The board file's template (board_file::template_text): every field of
// text/board_fields.h with an entry (the program's own, or one given) and
// what fits it, under the headings and with the notes of kBoardFieldNotes.
#include <cstdio>
#include <string>

#include "platform/shared/board_file.h"

namespace board_file {
namespace {

// The column where a field's "# at most" comment begins.
constexpr std::size_t kCommentColumn = 56;

// `text` as comment lines, one "# " line for each of its lines.
std::string comment(const char* text) {
    std::string out = "# ";
    for (const char* c = text; *c != 0; ++c) {
        out += *c;
        if (*c == '\n') out += "# ";
    }
    return out + '\n';
}

// `utf8` as the inside of a TOML basic string: a quote and a backslash
// escaped, and a control character as \uXXXX, so that the file stays TOML
// and the reader refuses such a character by its field.
std::string quoted(const std::string& utf8) {
    std::string out;
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", u);
            out += escape;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string template_text() {
    const Board own;
    std::string entries[intro::kBoardFieldCount];
    for (int f = 0; f < intro::kBoardFieldCount; ++f) entries[f] = entry_utf8(own, f);
    return template_text(entries);
}

std::string template_text(std::span<const std::string, intro::kBoardFieldCount> entries) {
    std::string out =
        "# The board's content, for bbs-intro --board, bbs-intro-capture --board\n"
        "# and bbs-intro-board com. Each field holds at most the characters given\n"
        "# beside it; a shorter entry is filled with blanks (the name is centred).\n"
        "# A field left out keeps the entry shown here. Write in UTF-8: letters,\n"
        "# digits, punctuation, and the accented letters, box drawing and symbols\n"
        "# of the PC's code page 437 fit. Names, handles and groups read best in\n"
        "# upper case. bbs-intro-board check shows both pages as they will stand.\n";
    for (int f = 0; f < intro::kBoardFieldCount; ++f) {
        const intro::BoardField& field = intro::kBoardFields[f];
        const intro::BoardFieldNote* note = intro::board_field_note(f);
        if (note != nullptr && note->heading != nullptr) out += '\n' + comment(note->heading);
        std::string line = std::string(field.key) + " = \"" + quoted(entries[f]) + "\"";
        // Columns are characters: UTF-8's continuation bytes take none.
        std::size_t columns = 0;
        for (const char c : line) columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        if (columns < kCommentColumn) line.append(kCommentColumn - columns, ' ');
        out += line + " # at most " + std::to_string(field.width);
        if (note != nullptr && note->then != nullptr) out += std::string(", then \"") + note->then + '"';
        out += '\n';
    }
    return out;
}

}  // namespace board_file
