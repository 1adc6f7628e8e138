// The board file's template (board_file::template_text): every field of
// text/board_fields.h with the program's own entry and what fits it, under
// the headings and with the notes of kBoardFieldNotes.
#include <string>

#include "platform/shared/board_file.h"

namespace board_file {
namespace {

// The column where a field's "# at most" comment begins.
constexpr std::size_t kCommentColumn = 56;

const intro::BoardFieldNote* note_of(int field) {
    for (const intro::BoardFieldNote& note : intro::kBoardFieldNotes) {
        if (static_cast<int>(note.field) == field) return &note;
    }
    return nullptr;
}

// `text` as comment lines, one "# " line for each of its lines.
std::string comment(const char* text) {
    std::string out = "# ";
    for (const char* c = text; *c != 0; ++c) {
        out += *c;
        if (*c == '\n') out += "# ";
    }
    return out + '\n';
}

}  // namespace

std::string template_text() {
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
        const intro::BoardFieldNote* note = note_of(f);
        if (note != nullptr && note->heading != nullptr) out += '\n' + comment(note->heading);
        const std::string entry = default_entry(f);
        std::string quoted;
        for (char c : to_utf8(reinterpret_cast<const std::uint8_t*>(entry.data()), static_cast<int>(entry.size()))) {
            if (c == '"' || c == '\\') quoted += '\\';
            quoted += c;
        }
        std::string line = std::string(field.key) + " = \"" + quoted + "\"";
        if (line.size() < kCommentColumn) line.append(kCommentColumn - line.size(), ' ');
        out += line + " # at most " + std::to_string(field.width);
        if (note != nullptr && note->then != nullptr) out += std::string(", then \"") + note->then + '"';
        out += '\n';
    }
    return out;
}

}  // namespace board_file
