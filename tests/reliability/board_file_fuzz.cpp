// libFuzzer target: the board file's reader on any bytes.
//
// Whatever it is given, read_text must not crash, a refusal must be one plain
// line (no control character, C0 or C1, raw), and a file it accepts must
// hold only entries that fit their fields: no longer than the width, codes 1
// to 255. Writing them into the pages' records must then succeed and keep
// every record the length of its place in the layout.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/shared/board_file.h"
#include "text/pages.h"

namespace {

// A line holding a control character, raw: a line break, an escape
// sequence, a NUL that ends it early, or one of C1 (U+0080..U+009F in UTF-8).
bool has_control(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto b = static_cast<unsigned char>(line[i]);
        if (b < 0x20 || b == 0x7F) return true;
        if (b == 0xC2 && i + 1 < line.size() && static_cast<unsigned char>(line[i + 1]) < 0xA0) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static board_file::Board board;
    std::vector<board_file::Problem> problems;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!board_file::read_text(text, "fuzz.toml", board, problems)) {
        if (problems.empty()) std::abort();  // a refusal always says why
        for (const board_file::Problem& p : problems) {
            if (p.line.empty() || has_control(p.line)) std::abort();
        }
        return 0;
    }
    for (int f = 0; f < intro::kBoardFieldCount; ++f) {
        const board_file::Entry& e = board.fields[f];
        if (!e.given) continue;
        if (e.length < 0 || e.length > intro::kBoardFields[f].width) std::abort();
        for (int i = 0; i < e.length; ++i) {
            if (e.codes[i] == 0) std::abort();
        }
        if (!intro::set_board_field(f, e.codes, e.length)) std::abort();
    }
    for (int page : {1, 2}) {
        const intro::TextPage p = intro::text_page(page);
        const intro::TextLine* own = page == 1 ? intro::kCompiledPages.page1 : intro::kCompiledPages.page2;
        for (int i = 0; i < p.count; ++i) {
            if (intro::record_length(p.lines[i]) != intro::record_length(own[i])) std::abort();
        }
    }
    return 0;
}
