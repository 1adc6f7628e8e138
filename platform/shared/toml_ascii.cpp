#include "platform/shared/toml_ascii.h"

#include <cstdio>

#include "platform/shared/utf8.h"

namespace board_file {

Ascii to_ascii(std::string_view s) {
    enum class In { tokens, comment, basic, literal, long_basic, long_literal } in = In::tokens;
    Ascii a;
    a.columns.emplace_back();
    int line = 1, column = 1;
    const auto emit = [&](std::string_view out) {
        for (char c : out) {
            a.text += c;
            a.columns.back().push_back(column);
        }
    };
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (in == In::basic && c == '\\' && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80) {
            // Its \u escape would come after the backslash and be read as
            // "\\u...": refuse it here, as toml++ refuses any escape it lacks.
            a.line = line, a.column = column, a.at = i, a.refused = a.escaped = true;
            return a;
        }
        if (static_cast<unsigned char>(c) >= 0x80) {
            char32_t cp = 0;
            const int n = utf8::decode(s, i, cp);  // the file is UTF-8: checked before
            if (in == In::basic || in == In::comment) {
                char escape[16];
                std::snprintf(escape, sizeof escape, cp > 0xFFFF ? "\\U%08X" : "\\u%04X", static_cast<unsigned>(cp));
                emit(in == In::basic ? escape : "?");
                i += n, ++column;
                continue;
            }
            a.line = line, a.column = column, a.at = i, a.refused = true;
            return a;
        }
        std::size_t step = 1;
        switch (in) {
            case In::tokens:
                if (c == '#') in = In::comment;
                if (c == '"') in = s.substr(i, 3) == R"(""")" ? (step = 3, In::long_basic) : In::basic;
                if (c == '\'') in = s.substr(i, 3) == "'''" ? (step = 3, In::long_literal) : In::literal;
                break;
            case In::comment:
                if (c == '\n') in = In::tokens;
                break;
            case In::basic:
                if (c == '\\' && i + 1 < s.size() && s[i + 1] != '\n') step = 2;
                if (c == '"' || c == '\n') in = In::tokens;
                break;
            case In::literal:
                if (c == '\'' || c == '\n') in = In::tokens;
                break;
            case In::long_basic:
                if (c == '\\' && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) < 0x80) step = 2;
                if (s.substr(i, 3) == R"(""")") in = In::tokens, step = 3;
                break;
            case In::long_literal:
                if (s.substr(i, 3) == "'''") in = In::tokens, step = 3;
                break;
        }
        for (std::size_t k = i; k < i + step && k < s.size(); ++k) {
            emit(s.substr(k, 1));
            if (s[k] == '\n') {
                ++line, column = 1;
                a.columns.emplace_back();
            } else {
                ++column;
            }
        }
        i += step;
    }
    return a;
}

int file_column(const Ascii& a, std::size_t line, std::size_t column) {
    if (line < 1 || line > a.columns.size()) return static_cast<int>(column);
    const std::vector<int>& cols = a.columns[line - 1];
    if (column >= 1 && column <= cols.size()) return cols[column - 1];
    return cols.empty() ? static_cast<int>(column) : cols.back() + static_cast<int>(column - cols.size());
}

}  // namespace board_file
