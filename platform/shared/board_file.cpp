#include "platform/shared/board_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#define TOML_HEADER_ONLY 1
#define TOML_EXCEPTIONS 0
#define TOML_ENABLE_FORMATTERS 0
// toml++ 3.3 states some of its parser's expectations as assertions that an
// optimised build turns into assumptions; a malformed file ("[" at the end
// of a line) breaks one, and the code behind it reports the error itself.
// They are neither asserted nor assumed here.
#include <toml++/impl/preprocessor.h>
#undef TOML_ASSERT_ASSUME
#define TOML_ASSERT_ASSUME(expr) static_assert(true)
#include <toml++/toml.h>

#include "platform/shared/cp437.h"
#include "text/pages.h"

namespace board_file {
namespace {

struct Located {
    int line, column;  // 1-based; 0 when not known
    Problem problem;
};

std::string hex_code_point(char32_t c) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
    return text;
}

// Decodes one UTF-8 sequence at s[i]; 0 bytes when it is not valid UTF-8.
int decode_utf8(std::string_view s, std::size_t i, char32_t& c) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b = byte(i);
    int n = 0;
    char32_t min = 0;
    if (b < 0x80) {
        c = b;
        return 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
        n = 2, c = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3, c = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4, c = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    for (int k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        c = c << 6 | (byte(i + k) & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return n;
}

// Characters that would break a message's one line or change how a terminal
// shows it: C0 and C1 controls, DEL, line and paragraph separators, and the
// invisible marks that reorder or hide text.
bool unsafe_in_a_line(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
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

// Text that a refusal quotes (a key, a character, the file's name, what
// toml++ saw), made safe for one line: each unsafe character as TOML writes
// it in double quotes (\b \t \n \f \r, otherwise \u001B or \U000E0001), and
// a byte that is not UTF-8 as \xFF.
std::string shown(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = 0;
        const int n = decode_utf8(text, i, c);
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
    return out;
}

std::string where(const std::string& name, int line, int column) {
    if (line <= 0) return shown(name) + ": ";
    return shown(name) + ":" + std::to_string(line) + ":" + std::to_string(column) + ": ";
}

// The position of the first byte that is not UTF-8, or false.
bool find_bad_utf8(std::string_view s, int& line, int& column, unsigned& bad) {
    line = 1, column = 1;
    for (std::size_t i = 0; i < s.size();) {
        char32_t c;
        const int n = decode_utf8(s, i, c);
        if (n == 0) {
            bad = static_cast<unsigned char>(s[i]);
            return true;
        }
        i += n;
        if (c == '\n') {
            ++line, column = 1;
        } else {
            ++column;
        }
    }
    return false;
}

// toml++ 3.3 asks whether a character outside ASCII is blank in a way that
// is undefined for most of them (its table ends in "unreachable"). So toml++
// is given ASCII only: in one-line basic strings such a character becomes
// its \u escape, in comments a '?', and anywhere else it is refused. Each
// line's columns map back to the file's own (`columns`, 1-based).
struct Ascii {
    std::string text;
    std::vector<std::vector<int>> columns;  // per line: the file's column of each column
    int line = 0, column = 0;               // where a refused character stands
    std::size_t at = 0;                     // its byte
    bool refused = false;
    bool escaped = false;                   // refused after a backslash: no escape of TOML's
};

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
            const int n = decode_utf8(s, i, cp);  // the file is UTF-8: checked before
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

// The file's own column of toml++'s (line, column).
int file_column(const Ascii& a, std::size_t line, std::size_t column) {
    if (line < 1 || line > a.columns.size()) return static_cast<int>(column);
    const std::vector<int>& cols = a.columns[line - 1];
    if (column >= 1 && column <= cols.size()) return cols[column - 1];
    return cols.empty() ? static_cast<int>(column) : cols.back() + static_cast<int>(column - cols.size());
}

int field_index(std::string_view key) {
    return intro::find_board_field(key.data(), static_cast<int>(key.size()));
}

// Checks one field's string and fills its entry; false with `what` saying why.
bool take_entry(int f, std::string_view value, Entry& entry, std::string& what) {
    const intro::BoardField& field = intro::kBoardFields[f];
    const std::string fits = std::string("at most ") + std::to_string(field.width) + " fit";
    int length = 0;
    for (std::size_t i = 0; i < value.size();) {
        char32_t c = 0;
        const int n = decode_utf8(value, i, c);
        if (n == 0) {
            what = "not UTF-8";
            return false;
        }
        i += n;
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            what = "holds the control character " + hex_code_point(c) + "; only printable characters fit";
            return false;
        }
        const std::uint8_t code = cp437::from_unicode(c);
        if (code == 0) {
            what = "'" + std::string(value.substr(i - n, n)) + "' (" + hex_code_point(c) +
                   ") is not in code page 437; letters, digits, punctuation and the code page's accented "
                   "letters and symbols fit";
            return false;
        }
        if (length < field.width) entry.codes[length] = code;
        ++length;
    }
    if (length > field.width) {
        what = std::to_string(length) + " characters, " + fits;
        return false;
    }
    entry.given = true;
    entry.length = length;
    return true;
}

// The key that toml++ refused as given twice, read again from its own line
// (toml++'s message quotes it wrongly when it is quoted: "naname" for
// "name"). toml++ points at the value of a key-value pair, or at the start of
// a table's header; the line up to there, with a value of its own, is a
// document that names the key. False when it does not (a key inside an
// inline table), and toml++'s own words stand.
bool key_given_twice(const Ascii& a, std::size_t line, std::size_t column, std::string& key) {
    std::size_t start = 0;
    for (std::size_t l = 1; l < line; ++l) {
        start = a.text.find('\n', start);
        if (start == std::string::npos) return false;
        ++start;
    }
    std::string text = a.text.substr(start, a.text.find('\n', start) - start);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    if (column > 1 && column <= text.size()) text = text.substr(0, column - 1) + "0";
    toml::parse_result parsed = toml::parse(text);
    if (!parsed) return false;
    if (parsed.table().size() != 1) return false;
    key.clear();
    int depth = 0;
    for (const toml::table* t = &parsed.table(); t && t->size() == 1; ++depth) {
        const toml::table* inner = nullptr;
        for (auto&& [k, node] : *t) {
            if (depth != 0) key += '.';
            key += k.str();
            inner = node.as_table();
        }
        t = inner;
    }
    return true;
}

// What a file that is not a regular one is, for its refusal.
const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// A key as a refusal names it: a field by its name, anything else quoted.
std::string key_named(const std::string& key) {
    return field_index(key) >= 0 ? key : "'" + shown(key) + "'";
}

}  // namespace

std::string too_large(const std::string& name, long long size) {
    const std::string most = std::to_string(kMaxBytes);
    const bool known = size > static_cast<long long>(kMaxBytes);
    return shown(name) + ": " + (known ? std::to_string(size) : "more than " + most) +
           " bytes; a board file holds at most " + most + " bytes";
}

bool read_text(std::string_view bytes, const std::string& name, Board& board,
               std::vector<Problem>& problems) {
    board = Board{};
    problems.clear();
    if (bytes.size() > kMaxBytes) {
        problems.push_back({-1, too_large(name, static_cast<long long>(bytes.size()))});
        return false;
    }
    // Editors on Windows open a UTF-8 file with a byte-order mark; the
    // first column is the character after it.
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    int line = 0, column = 0;
    unsigned bad = 0;
    if (find_bad_utf8(bytes, line, column, bad)) {
        char text[96];
        std::snprintf(text, sizeof text, "not UTF-8 (byte 0x%02X): save the file as UTF-8", bad);
        problems.push_back({-1, where(name, line, column) + text});
        return false;
    }
    const Ascii ascii = to_ascii(bytes);
    if (ascii.refused && ascii.escaped) {
        char32_t c = 0;
        const int n = decode_utf8(bytes, ascii.at + 1, c);
        problems.push_back({-1, where(name, ascii.line, ascii.column) + "'\\" +
                                    shown(bytes.substr(ascii.at + 1, static_cast<std::size_t>(n))) +
                                    "' is not an escape: in double quotes a backslash starts one of \\b \\t \\n \\f "
                                    "\\r \\\" \\\\ \\uXXXX \\UXXXXXXXX; write \\\\ for a backslash itself"});
        return false;
    }
    if (ascii.refused) {
        char32_t c = 0;
        const int n = decode_utf8(bytes, ascii.at, c);
        problems.push_back({-1, where(name, ascii.line, ascii.column) + "'" +
                                    shown(bytes.substr(ascii.at, static_cast<std::size_t>(n))) + "' (" +
                                    hex_code_point(c) +
                                    ") outside double quotes: write each entry in double quotes, on one line"});
        return false;
    }
    toml::parse_result parsed = toml::parse(ascii.text, std::string_view(name));
    if (!parsed) {
        const toml::parse_error& e = parsed.error();
        const std::size_t l = e.source().begin.line, c = e.source().begin.column;
        const std::string at = where(name, static_cast<int>(l), file_column(ascii, l, c));
        std::string key;
        if (e.description().find("cannot redefine existing") != std::string_view::npos &&
            key_given_twice(ascii, l, c, key)) {
            problems.push_back({-1, at + key_named(key) + ": given twice; each field may appear once"});
        } else {
            problems.push_back({-1, at + "not TOML: " + shown(e.description())});
        }
        return false;
    }
    std::vector<Located> found;
    for (auto&& [key, node] : parsed.table()) {
        const int f = field_index(key.str());
        const auto& at = f < 0 ? key.source().begin : node.source().begin;
        const int l = static_cast<int>(at.line), c = file_column(ascii, at.line, at.column);
        if (f < 0) {
            found.push_back({l, c, {-1, where(name, l, c) + "unknown field '" + shown(key.str()) +
                                            "': bbs-intro-board new writes a file with every field"}});
            continue;
        }
        const std::string field = std::string(intro::kBoardFields[f].key) + ": ";
        const std::optional<std::string_view> value = node.value<std::string_view>();
        if (!node.is_string() || !value) {
            found.push_back({l, c, {f, where(name, l, c) + field + "must be a string in double quotes, e.g. " +
                                           intro::kBoardFields[f].key + " = \"" + default_entry(f) + "\""}});
            continue;
        }
        std::string what;
        if (!take_entry(f, *value, board.fields[f], what)) {
            found.push_back({l, c, {f, where(name, l, c) + field + what}});
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const Located& a, const Located& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    for (Located& l : found) problems.push_back(std::move(l.problem));
    if (!problems.empty()) board = Board{};
    return problems.empty();
}

bool read_file(const std::string& path, Board& board, std::vector<Problem>& problems) {
    board = Board{};
    problems.clear();
    const auto cannot = [&](const std::string& why) {
        problems.push_back({-1, shown(path) + ": cannot read it: " + why});
        return false;
    };
    // Opened without waiting, so that a FIFO (which would wait for a writer)
    // or a device is refused by what it is, before anything is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return cannot(std::strerror(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st;
    if (::fstat(fd, &st) != 0) return cannot(std::strerror(errno));
    if (!S_ISREG(st.st_mode)) {
        return cannot(std::string(kind_of(st.st_mode)) + ", not a regular file; give the path of a board file");
    }
    if (st.st_size > static_cast<off_t>(kMaxBytes)) {
        problems.push_back({-1, too_large(path, static_cast<long long>(st.st_size))});
        return false;
    }
    // One byte more than fits is enough to refuse a file that grew since.
    std::string bytes(kMaxBytes + 1, '\0');
    std::size_t size = 0;
    while (size < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + size, bytes.size() - size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return cannot(std::strerror(errno));
        if (n == 0) break;
        size += static_cast<std::size_t>(n);
    }
    if (size > kMaxBytes) {
        problems.push_back({-1, too_large(path, 0)});
        return false;
    }
    bytes.resize(size);
    return read_text(bytes, path, board, problems);
}

void apply(const Board& board) {
    for (int f = 0; f < intro::kBoardFieldCount; ++f) {
        const Entry& e = board.fields[f];
        if (e.given) intro::set_board_field(f, e.codes, e.length);
    }
}

bool load(const std::string& path, std::string& error) {
    static Board board;  // large enough not to want it on the stack twice
    std::vector<Problem> problems;
    if (!read_file(path, board, problems)) {
        error = problems.front().line;
        return false;
    }
    apply(board);
    return true;
}

std::string default_entry(int index) { return intro::kBoardFields[index].entry; }

std::string entry_utf8(intro::Field field) {
    const std::span<const std::uint8_t> codes = intro::board_entry(field);
    return to_utf8(codes.data(), static_cast<int>(codes.size()));
}

std::string to_utf8(const std::uint8_t* codes, int length) {
    std::string out;
    for (int i = 0; i < length; ++i) {
        char bytes[4];
        out.append(bytes, static_cast<std::size_t>(cp437::put_utf8(cp437::to_unicode(codes[i]), bytes)));
    }
    return out;
}

std::string plain_text(std::string_view text) { return shown(text); }

std::string template_text() {
    // Comments that open a group of fields, by the key of its first field.
    struct Heading {
        const char* key;
        const char* text;
    };
    static constexpr Heading kHeadings[] = {
        {"name", "# Page 1: the board, its operators and its nodes.\n"},
        {"node_1_number", "\n# Dial-in numbers (555-01xx numbers are reserved for fiction).\n"},
        {"world_hq_1",
         "\n# Page 2: the groups the board serves. Lists are written as they should\n"
         "# appear, blanks and separators included.\n"},
    };
    std::string out =
        "# The board's content, for bbs-intro --board, bbs-intro-capture --board\n"
        "# and bbs-intro-board com. Each field holds at most the characters given\n"
        "# beside it; a shorter entry is filled with blanks (the name is centred).\n"
        "# A field left out keeps the entry shown here. Write in UTF-8: letters,\n"
        "# digits, punctuation, and the accented letters, box drawing and symbols\n"
        "# of the PC's code page 437 fit. Names, handles and groups read best in\n"
        "# upper case. bbs-intro-board check shows both pages as they will stand.\n\n";
    for (int f = 0; f < intro::kBoardFieldCount; ++f) {
        const intro::BoardField& field = intro::kBoardFields[f];
        for (const Heading& h : kHeadings) {
            if (std::strcmp(h.key, field.key) == 0) out += h.text;
        }
        const std::string entry = default_entry(f);
        std::string quoted;
        for (char c : to_utf8(reinterpret_cast<const std::uint8_t*>(entry.data()), static_cast<int>(entry.size()))) {
            if (c == '"' || c == '\\') quoted += '\\';
            quoted += c;
        }
        std::string line = std::string(field.key) + " = \"" + quoted + "\"";
        if (line.size() < 56) line.append(56 - line.size(), ' ');
        out += line + " # at most " + std::to_string(field.width);
        if (std::strcmp(field.key, "world_hq_3") == 0) out += ", then \"& some others\"";
        if (std::strcmp(field.key, "distribution") == 0) out += ", then \"...\"";
        out += '\n';
    }
    return out;
}

}  // namespace board_file
