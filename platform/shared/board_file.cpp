/*
 * Turns the bytes of a board file into code page 437 entries and puts them into the intro's
 * records. A load reads the file within the size limit, checks it as UTF-8, rewrites it as ASCII
 * for toml++, parses that, and then checks each key and value against its field. Faults of the
 * whole file end the reading at once with one problem, while faults of single fields are collected
 * and sorted by position. The Board is filled first and applied only after the whole file has
 * passed, so a refused file changes nothing that the intro draws. Entries go back to UTF-8 through
 * the same code page for hosts that show them.
 */
#include "platform/shared/board_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#define TOML_HEADER_ONLY 1
// Without exceptions toml::parse returns a result that must be tested before its table or its
// error is used.
#define TOML_EXCEPTIONS 0
#define TOML_ENABLE_FORMATTERS 0
// toml++ 3.3 states some of its parser's expectations as assertions that an
// optimised build turns into assumptions; a malformed file ("[" at the end
// of a line) breaks one, and the code behind it reports the error itself.
// They are neither asserted nor assumed here.
#include <toml++/impl/preprocessor.h>
#undef TOML_ASSERT_ASSUME
// Stands after preprocessor.h, which defines the macro, and before toml.h, whose code uses it. The
// static_assert keeps the semicolon after each use valid.
#define TOML_ASSERT_ASSUME(expr) static_assert(true)
#include <toml++/toml.h>

#include "platform/shared/cp437.h"
#include "platform/shared/plain_text.h"
#include "platform/shared/regular_file.h"
#include "platform/shared/toml_ascii.h"
#include "platform/shared/utf8.h"
#include "text/pages.h"

namespace board_file {
namespace {

// Keeps the position as numbers beside the finished text, because read_text sorts by them once all
// fields have been seen.
struct Located {
    int line, column;  // 1-based; 0 when not known
    Problem problem;
};

// The opening of a refusal: "a.toml", 3, 8 gives "a.toml:3:8: ", and a line of 0 or less gives
// "a.toml: " alone.
std::string where(const std::string& name, int line, int column) {
    if (line <= 0) return plain_text::of(name) + ": ";
    return plain_text::of(name) + ":" + std::to_string(line) + ":" + std::to_string(column) + ": ";
}

// Negative when no field has this key; the callers test for that before they index kBoardFields.
int field_index(std::string_view key) {
    return intro::find_board_field(key.data(), static_cast<int>(key.size()));
}

// Checks one field's string and fills its entry; false with `what` saying why.
bool take_entry(int f, std::string_view value, Entry& entry, std::string& what) {
    const intro::BoardField& field = intro::kBoardFields[f];
    const std::string fits = std::string("at most ") + std::to_string(field.width) + " fit";
    // Counts characters, not bytes: an accented letter of two UTF-8 bytes takes one place in the
    // field.
    int length = 0;
    for (std::size_t i = 0; i < value.size();) {
        char32_t c = 0;
        const int n = utf8::decode(value, i, c);
        if (n == 0) {
            what = "not UTF-8";
            return false;
        }
        // Moves past the character before it is checked, so the refusal below finds its bytes at i
        // - n.
        i += n;
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            what = "holds the control character " + plain_text::code_point(c) + "; only printable characters fit";
            return false;
        }
        const std::uint8_t code = cp437::from_unicode(c);
        // 0 means that the code page has no such character, so a 0 is never stored in an entry.
        if (code == 0) {
            what = "'" + plain_text::of(value.substr(i - n, n)) + "' (" + plain_text::code_point(c) +
                   ") is not in code page 437; letters, digits, punctuation and the code page's accented "
                   "letters and symbols fit";
            return false;
        }
        // Characters past the width are counted but not stored, so the refusal can give the full
        // length: 20 characters for a width of 16 reads "20 characters, at most 16 fit".
        if (length < field.width) entry.codes[length] = code;
        ++length;
    }
    if (length > field.width) {
        what = std::to_string(length) + " characters, " + fits;
        return false;
    }
    // Set only once the whole value has passed. A refused value may leave codes behind in the
    // entry; read_text clears the board then.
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
    // On a last line without a newline, find gives npos and the huge count is cut to what is left
    // of the text.
    std::string text = a.text.substr(start, a.text.find('\n', start) - start);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    // For name = "B" the value is at column 8, so the first 7 characters and a 0 make name = 0. A
    // table header is reported at column 1 and stays whole.
    if (column > 1 && column <= text.size()) text = text.substr(0, column - 1) + "0";
    toml::parse_result parsed = toml::parse(text);
    if (!parsed) return false;
    if (parsed.table().size() != 1) return false;
    key.clear();
    int depth = 0;
    // Follows the chain of single-entry tables and joins its keys with dots: a.b = 0 gives "a.b".
    // A value that is not a table, or an empty table as under [a], ends it.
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

// A key as a refusal names it: a field by its name, anything else quoted.
std::string key_named(const std::string& key) {
    return field_index(key) >= 0 ? key : "'" + plain_text::of(key) + "'";
}

}  // namespace

std::string too_large(const std::string& name, long long size) {
    const std::string most = std::to_string(kMaxBytes);
    // 9000 is named as it is; 0, or any size within the limit, becomes "more than 8192".
    const bool known = size > static_cast<long long>(kMaxBytes);
    return plain_text::of(name) + ": " + (known ? std::to_string(size) : "more than " + most) +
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
    if (utf8::find_bad(bytes, line, column, bad)) {
        char text[96];
        std::snprintf(text, sizeof text, "not UTF-8 (byte 0x%02X): save the file as UTF-8", bad);
        problems.push_back({-1, where(name, line, column) + text});
        return false;
    }
    // toml++ sees only this text, so its positions go through file_column before they are shown;
    // ascii.at, in contrast, is an offset into bytes.
    const Ascii ascii = to_ascii(bytes);
    if (ascii.refused && ascii.escaped) {
        char32_t c = 0;
        // ascii.at is the backslash, so the character that was refused starts one byte later.
        const int n = utf8::decode(bytes, ascii.at + 1, c);
        problems.push_back({-1, where(name, ascii.line, ascii.column) + "'\\" +
                                    plain_text::of(bytes.substr(ascii.at + 1, static_cast<std::size_t>(n))) +
                                    "' is not an escape: in double quotes a backslash starts one of \\b \\t \\n \\f "
                                    "\\r \\\" \\\\ \\uXXXX \\UXXXXXXXX; write \\\\ for a backslash itself"});
        return false;
    }
    if (ascii.refused) {
        char32_t c = 0;
        const int n = utf8::decode(bytes, ascii.at, c);
        problems.push_back({-1, where(name, ascii.line, ascii.column) + "'" +
                                    plain_text::of(bytes.substr(ascii.at, static_cast<std::size_t>(n))) + "' (" +
                                    plain_text::code_point(c) +
                                    ") outside double quotes: write each entry in double quotes, on one line"});
        return false;
    }
    toml::parse_result parsed = toml::parse(ascii.text, std::string_view(name));
    if (!parsed) {
        const toml::parse_error& e = parsed.error();
        const std::size_t l = e.source().begin.line, c = e.source().begin.column;
        const std::string at = where(name, static_cast<int>(l), file_column(ascii, l, c));
        std::string key;
        // Recognised by toml++'s own wording; with any other wording the refusal falls back to its
        // description.
        if (e.description().find("cannot redefine existing") != std::string_view::npos &&
            key_given_twice(ascii, l, c, key)) {
            problems.push_back({-1, at + key_named(key) + ": given twice; each field may appear once"});
        } else {
            problems.push_back({-1, at + "not TOML: " + plain_text::of(e.description())});
        }
        return false;
    }
    std::vector<Located> found;
    // A toml++ table is ordered by key, not by place in the file, hence the sort after this loop.
    for (auto&& [key, node] : parsed.table()) {
        const int f = field_index(key.str());
        // An unknown field is reported at its key, a known one at its value, where the correction
        // belongs.
        const auto& at = f < 0 ? key.source().begin : node.source().begin;
        const int l = static_cast<int>(at.line), c = file_column(ascii, at.line, at.column);
        if (f < 0) {
            found.push_back({l, c, {-1, where(name, l, c) + "unknown field '" + plain_text::of(key.str()) +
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
    // One refused field drops them all, so a caller never gets half a board.
    if (!problems.empty()) board = Board{};
    return problems.empty();
}

bool read_file(const std::string& path, Board& board, std::vector<Problem>& problems) {
    board = Board{};
    problems.clear();
    std::string bytes;
    const regular_file::Result read = regular_file::read(path, kMaxBytes, bytes);
    // Always returns false, so each case below can report and leave in one statement.
    const auto cannot = [&](const std::string& why) {
        problems.push_back({-1, plain_text::of(path) + ": cannot read it: " + why});
        return false;
    };
    switch (read.fault) {
        case regular_file::Fault::none: break;
        case regular_file::Fault::system: return cannot(std::strerror(read.error));
        case regular_file::Fault::not_regular:
            return cannot(std::string(regular_file::kind_of(read.mode)) +
                          ", not a regular file; give the path of a board file");
        case regular_file::Fault::too_large:
            problems.push_back({-1, too_large(path, read.size)});
            return false;
        case regular_file::Fault::grew:
            // The final size is not known here, so 0 asks for the "more than" wording.
            problems.push_back({-1, too_large(path, 0)});
            return false;
    }
    return read_text(bytes, path, board, problems);
}

// Fields not given are left as they are, not set back to the program's own. Applying a second
// board therefore merges it with the first.
void apply(const Board& board) {
    for (int f = 0; f < intro::kBoardFieldCount; ++f) {
        const Entry& e = board.fields[f];
        if (e.given) intro::set_board_field(f, e.codes, e.length);
    }
}

bool take_board_option(const char* value, bool& given, std::string& error) {
    if (given) {
        error = "--board may be given only once (try --help)";
        return false;
    }
    // Set before the value is checked, so an option that fails still counts as the one allowed.
    given = true;
    if (value == nullptr || *value == 0) {
        error = "--board needs a board file (try --help)";
        return false;
    }
    if (load(value, error)) return true;
#if !defined(_WIN32)
    error += " (see bbs-intro-board check)";  // the board tool is not built for Windows
#endif
    return false;
}

bool load(const std::string& path, std::string& error) {
    // Shared by all calls, so two threads must not load at once; read_file empties it at the start
    // of each call.
    static Board board;  // large enough not to want it on the stack twice
    std::vector<Problem> problems;
    if (!read_file(path, board, problems)) {
        // There is a first problem, since every path on which read_file returns false has added
        // one.
        error = problems.front().line;
        return false;
    }
    apply(board);
    return true;
}

std::string default_entry(int index) { return intro::kBoardFields[index].entry; }

// Reads the intro's current records, so the answer changes once apply has run.
std::string entry_utf8(intro::Field field) {
    const std::span<const std::uint8_t> codes = intro::board_entry(field);
    return to_utf8(codes.data(), static_cast<int>(codes.size()));
}

std::string entry_utf8(const Board& board, int index) {
    const Entry& e = board.fields[index];
    return e.given ? to_utf8(e.codes, e.length) : default_entry(index);  // the program's own is plain ASCII
}

std::string to_utf8(const std::uint8_t* codes, int length) {
    std::string out;
    for (int i = 0; i < length; ++i) {
        char bytes[4];
        // put_utf8 returns how many bytes it wrote, and only those are appended; the buffer has no
        // terminating zero.
        out.append(bytes, static_cast<std::size_t>(cp437::put_utf8(cp437::to_unicode(codes[i]), bytes)));
    }
    return out;
}

}  // namespace board_file
