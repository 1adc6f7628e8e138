#include "platform/shared/plain_text.h"

#include <cstdio>

#include "platform/shared/utf8.h"

namespace plain_text {
namespace {

// Characters that would break a message's one line or change how a terminal
// shows it: C0 and C1 controls, DEL, line and paragraph separators, and the
// invisible marks that reorder or hide text.
bool unsafe_in_a_line(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x061C || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) ||
           (c >= 0xE0000 && c <= 0xE007F);
}

// The letter of TOML's short escape for `c` (\b \t \n \f \r), or 0.
char short_escape(char32_t c) {
    switch (c) {
        case '\b': return 'b';
        case '\t': return 't';
        case '\n': return 'n';
        case '\f': return 'f';
        case '\r': return 'r';
        default: return 0;
    }
}

}  // namespace

std::string of(std::string_view text, std::size_t limit) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size() && i < limit) {
        char32_t c = 0;
        const int n = utf8::decode(text, i, c);
        char escape[16];
        if (n == 0) {
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[i]));
            out += escape;
            ++i;
            continue;
        }
        if (const char short_form = short_escape(c); short_form != 0) {
            out += '\\';
            out += short_form;
        } else if (unsafe_in_a_line(c)) {
            std::snprintf(escape, sizeof escape, c > 0xFFFF ? "\\U%08X" : "\\u%04X", static_cast<unsigned>(c));
            out += escape;
        } else {
            out.append(text.substr(i, static_cast<std::size_t>(n)));
        }
        i += static_cast<std::size_t>(n);
    }
    if (i < text.size()) out += "...";
    return out;
}

std::string code_point(char32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

}  // namespace plain_text
